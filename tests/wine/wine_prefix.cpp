#include "tests/wine/wine_prefix.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

#include "platform/paths.h"
#include "platform/prefix.h"

namespace fs = std::filesystem;

extern char** environ;

namespace winetest {

namespace {

bool OnPath(const std::string& command) {
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= folders.size()) {
    std::size_t end = folders.find(':', start);
    if (end == std::string::npos) {
      end = folders.size();
    }
    const fs::path candidate = fs::path(folders.substr(start, end - start)) / command;
    if (access(candidate.c_str(), X_OK) == 0) {
      return true;
    }
    start = end + 1;
  }
  return false;
}

// Collects both pipes until the child ends, or kills it at the deadline. The end of the child,
// not of its pipes, is what counts: Wine starts helper processes (its desktop, its services)
// that inherit the pipes and stay with the wine server.
int Collect(pid_t pid, int outFd, int errFd, std::string& out, std::string& err,
            std::chrono::steady_clock::time_point deadline) {
  pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
  std::string* sinks[2] = {&out, &err};
  char buffer[4096];
  int status = 0;
  bool ended = false;
  for (;;) {
    ended = ended || waitpid(pid, &status, WNOHANG) == pid;
    // Once it has ended, what it wrote is in the pipes: take it without waiting.
    const int wait = ended ? 0 : 50;
    const int ready = poll(fds, 2, wait);
    if (ready < 0 && errno != EINTR) {
      break;
    }
    bool readAny = false;
    for (int i = 0; i < 2 && ready > 0; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) {
        continue;
      }
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
        readAny = true;
      } else if (n == 0 || errno != EINTR) {
        fds[i].fd = -1;
      }
    }
    if (ended && !readAny) {
      break;
    }
    if (!ended && std::chrono::steady_clock::now() > deadline) {
      kill(-pid, SIGKILL);
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

std::string WineMissing() {
  for (const char* command : {"wine", "wineboot", "wineserver"}) {
    if (!OnPath(command)) {
      return std::string("Wine is not installed here (no ") + command + " on PATH)";
    }
  }
  return "";
}

Output RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                  int seconds) {
  // Everything the child needs is built before the fork.
  std::vector<std::string> envText;
  for (char** entry = environ; *entry; ++entry) {
    const std::string text = *entry;
    const std::string name = text.substr(0, text.find('='));
    bool replaced = false;
    for (const auto& added : environment) {
      replaced = replaced || added.compare(0, name.size() + 1, name + "=") == 0;
    }
    if (!replaced) {
      envText.push_back(text);
    }
  }
  envText.insert(envText.end(), environment.begin(), environment.end());
  std::vector<char*> envp, args;
  for (auto& text : envText) {
    envp.push_back(text.data());
  }
  envp.push_back(nullptr);
  std::vector<std::string> argText(argv);
  for (auto& text : argText) {
    args.push_back(text.data());
  }
  args.push_back(nullptr);

  Output result;
  int outPipe[2], errPipe[2];
  if (pipe(outPipe) != 0) {
    return result;
  }
  if (pipe(errPipe) != 0) {
    close(outPipe[0]);
    close(outPipe[1]);
    return result;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    // Its own process group, so that a timeout takes its children too.
    setpgid(0, 0);
    dup2(outPipe[1], STDOUT_FILENO);
    dup2(errPipe[1], STDERR_FILENO);
    close(outPipe[0]);
    close(outPipe[1]);
    close(errPipe[0]);
    close(errPipe[1]);
    execvpe(args[0], args.data(), envp.data());
    _exit(127);
  }
  close(outPipe[1]);
  close(errPipe[1]);
  if (pid < 0) {
    close(outPipe[0]);
    close(errPipe[0]);
    return result;
  }
  result.exitCode = Collect(pid, outPipe[0], errPipe[0], result.out, result.err,
                            std::chrono::steady_clock::now() + std::chrono::seconds(seconds));
  close(outPipe[0]);
  close(errPipe[0]);
  if (result.exitCode == -1) {
    result.err += "\n(ended by a signal, or killed after " + std::to_string(seconds) + " s)";
  }
  return result;
}

WinePrefix::WinePrefix(fs::path path) : path_(std::move(path)) {}

std::vector<std::string> WinePrefix::Environment() const {
  return {"WINEPREFIX=" + path_.string(),
          // Only the programs' own output; Wine's notes would bury it.
          "WINEDEBUG=-all",
          // Neither .NET nor the HTML engine is needed, and Wine would offer to fetch them.
          "WINEDLLOVERRIDES=mscoree,mshtml=",
          // Non-ASCII names need a UTF-8 locale between Wine and the host.
          "LC_ALL=C.UTF-8"};
}

std::unique_ptr<WinePrefix> WinePrefix::Boot(const fs::path& folder, std::string* error) {
  std::unique_ptr<WinePrefix> prefix(new WinePrefix(folder));
  const Output boot = RunProgram({"wineboot", "-i"}, prefix->Environment(), 300);
  // The registry reaches the disk when the server ends, and each copy starts a server of its
  // own: wait for this one.
  RunProgram({"wineserver", "-w"}, prefix->Environment(), 60);
  if (boot.exitCode != 0 || !fs::exists(folder / "system.reg")) {
    *error = "wineboot -i failed (exit code " + std::to_string(boot.exitCode) + "): " + boot.err;
    return nullptr;
  }
  return prefix;
}

std::unique_ptr<WinePrefix> WinePrefix::CopyTo(const fs::path& folder) const {
  fs::copy(path_, folder, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  std::unique_ptr<WinePrefix> copy(new WinePrefix(folder));
  // A server that outlives a crashed test ends by itself a minute later.
  copy->serverStarted_ = RunProgram({"wineserver", "-p60"}, copy->Environment(), 60).exitCode == 0;
  return copy;
}

WinePrefix::~WinePrefix() {
  if (serverStarted_) {
    RunProgram({"wineserver", "-k"}, Environment(), 60);
  }
}

Output WinePrefix::Run(const std::vector<std::string>& argv, int seconds) const {
  std::vector<std::string> command = {"wine"};
  command.insert(command.end(), argv.begin(), argv.end());
  return RunProgram(command, Environment(), seconds);
}

namespace {

// The booted prefix lives in a temporary folder of its own until the test program ends.
class BootedPrefixEnvironment : public ::testing::Environment {
 public:
  const WinePrefix* Get(std::string* error) {
    if (!tried_) {
      tried_ = true;
      folder_ = std::make_unique<testenv::TempDir>();
      prefix_ = WinePrefix::Boot(folder_->path() / "prefix", &error_);
    }
    *error = error_;
    return prefix_.get();
  }
  void TearDown() override {
    prefix_.reset();
    folder_.reset();
  }

 private:
  bool tried_ = false;
  std::string error_;
  std::unique_ptr<testenv::TempDir> folder_;
  std::unique_ptr<WinePrefix> prefix_;
};

BootedPrefixEnvironment* const bootedPrefix = static_cast<BootedPrefixEnvironment*>(
    ::testing::AddGlobalTestEnvironment(new BootedPrefixEnvironment));

}  // namespace

const WinePrefix* BootedPrefix(std::string* error) {
  return bootedPrefix->Get(error);
}

void WinePrefixTest::SetUp() {
  // Menu entries and icons, the installation's and Wine's own, stay in the test's folder.
  setenv("XDG_DATA_HOME", (tmp_.path() / "xdg").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (tmp_.path() / "config").c_str(), 1);
  if (const std::string missing = WineMissing(); !missing.empty()) {
    GTEST_SKIP() << missing;
  }
  std::string error;
  const WinePrefix* booted = BootedPrefix(&error);
  ASSERT_NE(booted, nullptr) << error;
  prefix_ = booted->CopyTo(tmp_.path() / "prefix");
  win::UsePrefix(prefix_->path());
}

void WinePrefixTest::TearDown() {
  prefix_.reset();
}

fs::path WinePrefixTest::Host(const std::string& windowsPath) const {
  const auto host = win::ToHost(windowsPath);
  return host ? *host : fs::path();
}

std::string WinePrefixTest::Scratch(const std::string& name) const {
  return win::FromHost(tmp_.path() / name);
}

std::vector<std::pair<std::string, std::string>> ParseLines(const std::string& text) {
  std::vector<std::pair<std::string, std::string>> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      end = text.size();
    }
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) {
      lines.emplace_back(line, "");
    } else {
      lines.emplace_back(line.substr(0, equals), line.substr(equals + 1));
    }
    start = end + 1;
  }
  return lines;
}

}  // namespace winetest
