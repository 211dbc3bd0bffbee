// A failed, stopped or killed run leaves the machine as it was: the prefix, the home folders
// and the trash hold what they held before, whatever ended the run, and a run that succeeds
// lets go of what it replaced only then.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "kit/distribution.h"
#include "kit/listing.h"
#include "platform/instance.h"
#include "tests/cli/command_line.h"

namespace fs = std::filesystem;

extern char** environ;

namespace {

constexpr int kStopped = 8;

class Transaction : public CommandLine {
 protected:
  // Everything of the test's but the distribution, which no run changes, and the logs.
  kit::Tree State() const {
    kit::Tree tree = kit::ReadTree(tmp_.path());
    std::erase_if(tree, [](const auto& entry) {
      return entry.first.starts_with("prefix/drive_c/dist") || entry.first.starts_with("logs");
    });
    return tree;
  }

  fs::path Log(const std::string& name) {
    fs::create_directories(tmp_.path() / "logs");
    return tmp_.path() / "logs" / name;
  }

  // A distribution whose video is large enough to stop the run in the middle of it.
  void MakeLargeDistribution(std::size_t videoMiB) {
    const fs::path product = tmp_.path() / "logs" / "product";
    kit::CopyProduct(product, videoMiB);
    kit::DistributionOptions options;
    options.product = product;
    options.setupProgram = QZR_SETUP_EXE;
    fs::remove_all(distribution());
    kit::MakeDistribution(distribution(), options);
  }

  // The largest file being written in the installation folder under a temporary name: the
  // video's body goes there while it is deciphered, before it takes its name.
  std::uintmax_t LargestNewFile() const {
    std::uintmax_t largest = 0;
    std::error_code ec;
    for (auto it = fs::directory_iterator(installed(), ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (name.starts_with("qzr~") && name.ends_with(".tmp")) {
        std::error_code sizeError;
        const std::uintmax_t size = fs::file_size(it->path(), sizeError);
        largest = sizeError ? largest : std::max(largest, size);
      }
    }
    return largest;
  }
};

// Starts setup.exe with its output into a file; the process id.
pid_t Start(const std::vector<std::string>& argv, const fs::path& output) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  std::vector<std::string> copies = argv;
  std::vector<char*> pointers;
  for (std::string& argument : copies) {
    pointers.push_back(argument.data());
  }
  pointers.push_back(nullptr);
  pid_t child = 0;
  const int started =
      posix_spawnp(&child, pointers[0], &actions, nullptr, pointers.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return started == 0 ? child : -1;
}

struct StopCase {
  const char* label;
  int signal;
};

class StoppedRun : public Transaction, public ::testing::WithParamInterface<StopCase> {};

// The user presses Ctrl+C, logs out or the system stops the program while it deciphers the
// video: what the run had made goes, the working folder is emptied, and the exit code says so.
TEST_P(StoppedRun, InTheMiddleOfAPayloadTakesEverythingBack) {
  MakeLargeDistribution(48);
  const kit::Tree before = State();
  std::vector<std::string> argv = Environment();
  argv.push_back((distribution() / "setup.exe").string());
  argv.insert(argv.end(), {"/VERYSILENT", "/DIR=C:\\Apps\\Halvenor"});
  const fs::path output = Log("output");
  const pid_t child = Start(argv, output);
  ASSERT_GT(child, 0);

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (LargestNewFile() < (1u << 20)) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the run never reached back05";
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  kill(child, GetParam().signal);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);

  ASSERT_TRUE(WIFEXITED(status)) << testenv::ReadFile(output);
  EXPECT_EQ(WEXITSTATUS(status), kStopped);
  EXPECT_NE(testenv::ReadFile(output).find("Setup was stopped"), std::string::npos);
  EXPECT_EQ(kit::Paths(State()), kit::Paths(before));
  EXPECT_TRUE(State() == before);
}

INSTANTIATE_TEST_SUITE_P(Cli, StoppedRun,
                         ::testing::Values(StopCase{"Terminated", SIGTERM},
                                           StopCase{"Interrupted", SIGINT},
                                           StopCase{"HungUp", SIGHUP}),
                         [](const auto& info) { return std::string(info.param.label); });

// Errors that no step of the installation catches (a target that cannot be made, a full disk)
// end the run with its error's text, and take back everything it did.
TEST_F(Transaction, ErrorsThatEndTheRunTakeEverythingBack) {
  const struct {
    const char* label;
    std::function<void(Transaction&)> arrange;
    std::string destination;
    const char* says;
  } cases[] = {
      {"a folder of the user's where the editor goes",
       [](Transaction& t) { fs::create_directories(t.installed() / "qze.exe"); },
       "C:\\Apps\\Halvenor", "FileStore: error opening file for reading"},
      {"a destination of 247 characters", [](Transaction&) {}, "C:\\" + std::string(244, 'd'),
       "error [error]: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    c.arrange(*this);
    const kit::Tree before = State();
    std::string output;
    EXPECT_EQ(Install({"/VERYSILENT", "/DIR=" + c.destination}, &output), 7) << output;
    EXPECT_NE(output.find(c.says), std::string::npos) << output;
    EXPECT_EQ(kit::Paths(State()), kit::Paths(before));
    EXPECT_TRUE(State() == before);
  }
}

// The user's own setup.exe in the destination, and no trash to take it: the copy would keep it
// as setup.exe.bak; a later failure (a folder where the archive's copy goes) puts it back.
TEST_F(Transaction, ALateFailureGivesBackTheFileItWouldHaveKept) {
  testenv::WriteFile(installed() / "setup.exe", "the user's own setup");
  testenv::WriteFile(tmp_.path() / "xdg" / "Trash", "a file where the trash should be");
  fs::create_directories(installed() / "qzrinst.ilb");
  const kit::Tree before = State();
  std::string output;
  EXPECT_EQ(Install({"/VERYSILENT", "/DIR=C:\\Apps\\Halvenor"}, &output), 5) << output;
  EXPECT_EQ(testenv::ReadFile(installed() / "setup.exe"), "the user's own setup");
  EXPECT_TRUE(State() == before) << output;
}

// What a successful reinstallation replaced goes to the trash; where the trash cannot be
// written, it stays beside the new file, and the run neither waits nor spins.
TEST_F(Transaction, AReplacedFileGoesToTheTrashOrStaysAsABackup) {
  ASSERT_EQ(Install({"/VERYSILENT", "/DIR=C:\\Apps\\Halvenor"}), 0);
  testenv::WriteFile(installed() / "UnzDll.dll", "an earlier library");
  std::string output;
  ASSERT_EQ(Install({"/VERYSILENT", "/DIR=C:\\Apps\\Halvenor"}, &output), 0) << output;
  EXPECT_EQ(testenv::ReadFile(tmp_.path() / "xdg" / "Trash" / "files" / "UnzDll.dll"),
            "an earlier library");
  EXPECT_FALSE(fs::exists(installed() / "UnzDll.dll.bak"));

  // A trash whose information folder is a file: no information can be written there.
  fs::remove_all(tmp_.path() / "xdg" / "Trash");
  testenv::WriteFile(tmp_.path() / "xdg" / "Trash" / "info", "not a folder");
  testenv::WriteFile(installed() / "UnzDll.dll", "another earlier library");
  ASSERT_EQ(Install({"/VERYSILENT", "/DIR=C:\\Apps\\Halvenor"}, &output), 0) << output;
  EXPECT_EQ(testenv::ReadFile(installed() / "UnzDll.dll.bak"), "another earlier library");
  EXPECT_FALSE(fs::exists(tmp_.path() / "xdg" / "Trash" / "files" / "UnzDll.dll.2"));
}

// A named pipe among the user's menu entries would hold the desktop's database tool for ever:
// the tool is stopped at its deadline and the installation completes.
TEST_F(Transaction, AProgramThatHangsIsPassedOver) {
  fs::create_directories(tmp_.path() / "xdg" / "applications");
  ASSERT_EQ(mkfifo((tmp_.path() / "xdg" / "applications" / "x.desktop").c_str(), 0644), 0);
  std::string output;
  EXPECT_EQ(
      Install({"/VERYSILENT", "/DIR=C:\\Apps\\Halvenor", "/LOG=" + Log("log").string()}, &output),
      0)
      << output;
  EXPECT_NE(testenv::ReadFile(Log("log")).find("update-desktop-database: did not end in time"),
            std::string::npos);
}

// The working folder is emptied when the program ends: nothing is installed in it, or below it.
TEST_F(Transaction, TheWorkingFolderIsNoDestination) {
  const std::string temp = "C:\\users\\" + UserName() + "\\Temp\\";
  for (const std::string& destination : {temp + "qzrinst", temp + "QZRINST\\sub"}) {
    SCOPED_TRACE(destination);
    const kit::Tree before = State();
    std::string output;
    EXPECT_EQ(Install({"/VERYSILENT", "/DIR=" + destination}, &output), 4) << output;
    EXPECT_NE(output.find("error [destination-not-made]: "), std::string::npos) << output;
    EXPECT_TRUE(State() == before);
  }
}

// Windows takes the blanks and dots off the end of every name in a path.
TEST_F(Transaction, ATrailingBlankLeavesTheDestination) {
  std::string output;
  ASSERT_EQ(Install({"/VERYSILENT", "/DIR=C:\\Apps\\Halvenor "}, &output), 0) << output;
  EXPECT_TRUE(fs::exists(installed() / "qzr2.exe"));
  // The settings keep the destination as it was typed, which names the same folder.
  EXPECT_NE(testenv::ReadFile(installed() / "qzr2.ini").find("Install=C:\\Apps\\Halvenor \\\r\n"),
            std::string::npos);
}

// A second setup program in the prefix is refused before it touches the first one's log.
TEST_F(Transaction, ARefusedRunLeavesTheLogAlone) {
  const fs::path log = Log("log");
  testenv::WriteFile(log, "the first run's log\n");
  win::InstanceLock first;
  ASSERT_EQ(first.TryAcquire(), win::InstanceLock::Result::Held);
  std::string output;
  EXPECT_EQ(Install({"/VERYSILENT", "/LOG=" + log.string()}, &output), 2) << output;
  EXPECT_EQ(testenv::ReadFile(log), "the first run's log\n");
}

// A payload needs room for itself twice (its extracted member and its container, then the
// container and its file), as when one step followed the other, not three times: a drive C:
// with room for the product and a little more takes the installation.
TEST_F(Transaction, APayloadNeedsTwiceItsSize) {
  MakeLargeDistribution(24);
  // The distribution stays outside the small drive, on drive Z:.
  const fs::path dist = tmp_.path() / "logs" / "dist";
  fs::rename(distribution(), dist);
  const fs::path drive = driveC();
  const fs::path saved = tmp_.path() / "logs" / "drive_c";
  fs::rename(drive, saved);
  fs::create_directories(drive);
  // The installed product (video, the archive's copy, setup.exe) and a little to spare: less
  // than three times the video.
  const std::uintmax_t room = fs::file_size(dist / "qzrinst.ilb") + (24u << 20) +
                              fs::file_size(dist / "setup.exe") +
                              fs::file_size(dist / "UnzDll.dll") + (3u << 20);
  ASSERT_LT(room, fs::file_size(dist / "setup.exe") + 3 * (24u << 20));
  const std::string options = "size=" + std::to_string(room) + ",mode=0755";
  if (mount("tmpfs", drive.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
    GTEST_SKIP() << "mounting a tmpfs is not permitted here";
  }
  struct Unmount {
    fs::path at;
    ~Unmount() { umount2(at.c_str(), MNT_DETACH); }
  } unmount{drive};
  ASSERT_EQ(testenv::Run({"cp", "-a", (saved / ".").string(), drive.string()}), 0);
  std::string output;
  EXPECT_EQ(Setup(dist / "setup.exe", {"/VERYSILENT", "/DIR=C:\\Apps\\Halvenor"}, &output), 0)
      << output;
}

// A log that the disk cannot take to its end is no log of the run: the installation stands,
// and the exit code and standard error say that the log is short.
TEST_F(Transaction, ALogCutShortByAFullDiskIsAFailure) {
  const fs::path drive = tmp_.path() / "logs" / "small";
  fs::create_directories(drive);
  if (mount("tmpfs", drive.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=4096") != 0) {
    GTEST_SKIP() << "mounting a tmpfs is not permitted here";
  }
  struct Unmount {
    fs::path at;
    ~Unmount() { umount2(at.c_str(), MNT_DETACH); }
  } unmount{drive};
  std::string output;
  EXPECT_EQ(
      Install({"/VERYSILENT", "/DIR=C:\\Apps\\Halvenor", "/LOG=" + (drive / "setup.log").string()},
              &output),
      1);
  EXPECT_NE(output.find("could not be written to its end: No space left on device"),
            std::string::npos)
      << output;
  EXPECT_TRUE(fs::exists(installed() / "qzr2.ini"));
}

}  // namespace
