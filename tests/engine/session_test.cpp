// The session's start checks, its archive component, its catch-all and the end of a run, as
// both front ends meet them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

#include "kit/listing.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/instance.h"
#include "platform/journal.h"
#include "platform/paths.h"
#include "platform/prefix.h"
#include "tests/engine/engine_fixture.h"

namespace fs = std::filesystem;
using win::MsgId;

namespace {

class SessionTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    UseProgramIn(distribution());
  }

  fs::path distribution() const { return driveC() / "dist"; }
};

TEST_F(SessionTest, SettlesTheFoldersAndListsTheArchiveAndMakesNothing) {
  engine::Session& started = Open();
  EXPECT_TRUE(view.boxes.empty());
  const std::string user = win::UserName();
  EXPECT_EQ(started.folders().TempFolder, "C:\\users\\" + user + "\\Temp\\qzrinst\\");
  EXPECT_EQ(started.folders().GroupFolder, "C:\\users\\" + user +
                                               "\\AppData\\Roaming\\Microsoft\\Windows\\Start "
                                               "Menu\\Programs\\Halvenor Player II\\");
  EXPECT_EQ(started.SetupFolder(), "C:\\dist\\");
  EXPECT_EQ(started.Zip().ZipFileName(), "C:\\dist\\qzrinst.ilb");
  EXPECT_EQ(started.Zip().GetCount(), 1);
  EXPECT_FALSE(win::DirectoryExists(started.folders().TempFolder));
  EXPECT_FALSE(win::DirectoryExists(started.folders().GroupFolder));
}

TEST_F(SessionTest, StartedFromADriveRootLooksForTheArchiveThere) {
  const fs::path root = tmp_.path() / "stick";
  fs::create_directories(root);
  fs::create_directory_symlink(root, prefix() / "dosdevices" / "e:");
  UseProgramIn(root);
  engine::Session& started = Open();
  EXPECT_EQ(started.SetupFolder(), "E:\\");
  EXPECT_EQ(started.Zip().ZipFileName(), "E:\\qzrinst.ilb");
}

// Each start that does not pass says why once, and a refused start writes no log.
TEST_F(SessionTest, EachRefusedStartSaysWhyOnce) {
  const struct {
    const char* label;
    bool holdPrefix;
    bool archive;
    bool logWritable;
    engine::Start start;
    testenv::Ids says;
  } cases[] = {
      {"another program holds the prefix",
       true,
       true,
       true,
       engine::Start::AlreadyRunning,
       {MsgId::AlreadyRunning}},
      {"no archive beside the program",
       false,
       false,
       true,
       engine::Start::ArchiveMissing,
       {MsgId::ArchiveMissing}},
      {"a log that cannot be written",
       false,
       true,
       false,
       engine::Start::LogNotWritten,
       {MsgId::LogNotWritten}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    view.Clear();
    fs::remove_all(distribution());
    UseProgramIn(distribution(), c.archive);
    const fs::path log = c.logWritable ? tmp_.path() / "setup.log" : tmp_.path() / "no" / "log";
    testenv::WriteFile(tmp_.path() / "setup.log", "the first run's log\n");
    win::InstanceLock first;
    if (c.holdPrefix) {
      ASSERT_EQ(first.TryAcquire(), win::InstanceLock::Result::Held);
    }
    engine::Session refused;
    EXPECT_EQ(refused.Open({log.string(), {"setup.exe", "/LOG"}}), c.start);
    EXPECT_EQ(view.ids(), c.says);
    if (c.holdPrefix) {
      EXPECT_EQ(testenv::ReadFile(log), "the first run's log\n");
    }
  }
}

TEST_F(SessionTest, TheLogIsTheLockHoldersAndBeginsWithItsHeader) {
  const fs::path log = tmp_.path() / "setup.log";
  {
    engine::Session started;
    ASSERT_EQ(started.Open({log.string(), {"setup.exe", "/LOG=" + log.string()}}),
              engine::Start::Ready);
    started.End(0);
  }
  const std::string text = testenv::ReadFile(log);
  EXPECT_NE(text.find(" Halvenor Player II setup, version 0.9a; command line: setup.exe /LOG="),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(" Code page 1252, locale C.UTF-8\n"), std::string::npos) << text;
  EXPECT_NE(text.find(" Exit code 0\n"), std::string::npos) << text;
}

// No job runs where one setup program at a time cannot be promised: a prefix that cannot be
// locked is refused as a held one is, with a box of its own that says why.
TEST_F(SessionTest, APrefixThatCannotBeLockedIsRefused) {
  fs::rename(prefix(), tmp_.path() / "moved");
  testenv::WriteFile(prefix(), "no folder");
  engine::Session refused;
  EXPECT_EQ(refused.Open(), engine::Start::AlreadyRunning);
  ASSERT_EQ(view.ids(), (testenv::Ids{MsgId::PrefixNotLocked}));
  EXPECT_NE(view.boxes.front().text.find("Not a directory"), std::string::npos);
}

// A log that is no regular file (a pipe, which would keep the run waiting for a reader, or a
// device) is refused before the prefix is held, without waiting.
TEST_F(SessionTest, ALogThatIsNoRegularFileIsRefusedBeforeTheLock) {
  const fs::path pipe = tmp_.path() / "pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  for (const fs::path& log : {pipe, fs::path("/dev/null"), tmp_.path()}) {
    SCOPED_TRACE(log.string());
    engine::Session refused;
    EXPECT_EQ(refused.Open({log.string(), {}}), engine::Start::LogNotWritten);
    win::InstanceLock free;
    EXPECT_EQ(free.TryAcquire(), win::InstanceLock::Result::Held);
  }
  EXPECT_EQ(view.ids(),
            (testenv::Ids{MsgId::LogNotWritten, MsgId::LogNotWritten, MsgId::LogNotWritten}));
}

// A journal that this program may not act on stops every run in the prefix, which changes
// nothing and says why.
TEST_F(SessionTest, AJournalThatIsNotOursStopsTheRun) {
  testenv::WriteFile(win::JournalFile(), "qzr-setup-journal 2 installation 1\nrun id\n");
  ASSERT_EQ(::chown(win::JournalFile().c_str(), 65534, 65534), 0);
  const kit::Tree before = kit::ReadTree(prefix());
  engine::Session refused;
  EXPECT_EQ(refused.Open(), engine::Start::JournalRefused);
  ASSERT_EQ(view.ids(), (testenv::Ids{MsgId::JournalRefused}));
  EXPECT_NE(view.boxes.front().text.find("belongs to another user"), std::string::npos);
  EXPECT_EQ(kit::ReadTree(prefix()), before);
}

TEST_F(SessionTest, HoldsThePrefixForItsWholeLife) {
  Open();
  {
    win::InstanceLock second;
    EXPECT_EQ(second.TryAcquire(), win::InstanceLock::Result::Busy);
  }
  session.reset();
  win::InstanceLock after;
  EXPECT_EQ(after.TryAcquire(), win::InstanceLock::Result::Held);
}

// The child of the test below: a job that makes a folder and is killed before it ends.
TEST_F(SessionTest, DISABLED_KilledJob) {
  const char* folder = std::getenv("QZR_TEST_FOLDER");
  ASSERT_NE(folder, nullptr);
  win::UsePrefix(std::getenv("QZR_TEST_PREFIX"));
  win::Journal journal(win::JournalFile(), "installation");
  journal.NoteNewFolder(folder);
  fs::create_directory(folder);
  ::_exit(0);
}

TEST_F(SessionTest, TakesBackWhatAKilledRunLeftBeforeAnything) {
  const fs::path folder = driveC() / "Halvenor";
  const pid_t child = fork();
  if (child == 0) {
    setenv("QZR_TEST_FOLDER", folder.c_str(), 1);
    setenv("QZR_TEST_PREFIX", prefix().c_str(), 1);
    execl("/proc/self/exe", "child", "--gtest_also_run_disabled_tests",
          "--gtest_filter=SessionTest.DISABLED_KilledJob", nullptr);
    _exit(127);
  }
  ASSERT_GT(child, 0);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(fs::exists(folder));
  ASSERT_TRUE(fs::exists(win::JournalFile()));

  const fs::path log = tmp_.path() / "setup.log";
  engine::Session started;
  ASSERT_EQ(started.Open({log.string(), {}}), engine::Start::Ready);
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_FALSE(fs::exists(win::JournalFile()));
  EXPECT_TRUE(view.boxes.empty());
}

TEST_F(SessionTest, SaysPleaseInstallFirstWithoutTheSettingsBesideTheProgram) {
  engine::Session& started = Open();
  EXPECT_FALSE(started.CheckInstalled());
  EXPECT_EQ(view.ids(), (testenv::Ids{MsgId::NotInstalled}));
  EXPECT_EQ(view.boxes[0].text, "Please install first.");
  view.Clear();
  testenv::WriteFile(distribution() / "qzr2.ini", "[Options]\r\n");
  EXPECT_TRUE(started.CheckInstalled());
  EXPECT_TRUE(view.boxes.empty());
}

TEST_F(SessionTest, TheCatchAllShowsAnEscapedErrorAndGoesOn) {
  engine::Session& started = Open();
  EXPECT_TRUE(started.Guard([] {}));
  EXPECT_FALSE(started.Guard([] { throw std::runtime_error("Disk full while writing x.txt"); }));
  EXPECT_FALSE(started.Guard([] { throw 42; }));
  ASSERT_EQ(view.ids(), (testenv::Ids{MsgId::Error, MsgId::Error}));
  EXPECT_EQ(view.boxes[0].text, "Disk full while writing x.txt");
  EXPECT_EQ(view.boxes[0].kind, win::MsgKind::Error);
  EXPECT_EQ(view.boxes[1].text, "Unknown exception.");
}

TEST_F(SessionTest, EmptyingTheWorkingFolderLeavesSystemFilesAndFoldersAndLinks) {
  engine::Session& started = Open();
  const std::string& temp = started.folders().TempFolder;
  const fs::path work = Host(temp);
  for (const char* name : {"plain.cry", "locked.cry", "hidden.cry", "system.cry"}) {
    testenv::WriteFile(work / name, "x");
  }
  fs::create_directories(work / "sub");
  ASSERT_TRUE(win::SetFileAttributes(temp + "locked.cry", win::FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(win::SetFileAttributes(temp + "hidden.cry", win::FILE_ATTRIBUTE_HIDDEN));
  ASSERT_TRUE(win::SetFileAttributes(temp + "system.cry", win::FILE_ATTRIBUTE_SYSTEM));
  started.EmptyWorkingFolder();
  EXPECT_EQ(kit::FolderNames(work), (std::vector<std::string>{"sub", "system.cry"}));

  fs::remove_all(work);
  started.EmptyWorkingFolder();
  EXPECT_FALSE(fs::exists(work));

  // A link in its place leads to someone else's folder.
  const fs::path elsewhere = tmp_.path() / "elsewhere";
  testenv::WriteFile(elsewhere / "theirs.txt", "x");
  fs::create_directory_symlink(elsewhere, work);
  started.EmptyWorkingFolder();
  EXPECT_TRUE(fs::exists(elsewhere / "theirs.txt"));
  EXPECT_TRUE(view.boxes.empty());
}

}  // namespace
