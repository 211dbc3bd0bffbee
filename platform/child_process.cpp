#include "platform/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "platform/host_file.h"
#include "platform/stop_signals.h"

extern char** environ;

namespace win {

namespace {

using Clock = std::chrono::steady_clock;

// Reads what is there without waiting, so that a child that fills the pipe is never blocked.
void Drain(int fd, std::string& output) {
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      output.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) {
      continue;
    }
    return;
  }
}

}  // namespace

ChildRun RunWithDeadline(const std::vector<std::string>& argv, std::chrono::milliseconds deadline,
                         bool keepOutput, OnStop onStop) {
  ChildRun run;
  if (argv.empty()) {
    return run;
  }
  int pipeFds[2] = {-1, -1};
  if (keepOutput && ::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
    return run;
  }
  FileHandle readEnd(pipeFds[0]);
  FileHandle writeEnd(pipeFds[1]);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (keepOutput) {
    posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), STDOUT_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  }
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // A group of its own, so that what it starts in turn ends with it; and the signals that the
  // job catches or ignores (a closed pipe) have their usual effect on it.
  posix_spawnattr_setpgroup(&attributes, 0);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGTERM);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGHUP);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);

  std::vector<std::string> copies = argv;
  std::vector<char*> pointers;
  pointers.reserve(copies.size() + 1);
  for (std::string& argument : copies) {
    pointers.push_back(argument.data());
  }
  pointers.push_back(nullptr);
  pid_t child = 0;
  const int spawned =
      ::posix_spawnp(&child, pointers[0], &actions, &attributes, pointers.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  writeEnd.Close();
  if (spawned != 0) {
    return run;
  }

  const Clock::time_point end = Clock::now() + deadline;
  int status = 0;
  for (;;) {
    const pid_t done = ::waitpid(child, &status, WNOHANG);
    if (done == child) {
      break;
    }
    if (done < 0 && errno != EINTR) {
      return run;
    }
    const bool stopped = onStop == OnStop::End && StopRequested() != 0;
    if (stopped || Clock::now() >= end) {
      ::kill(-child, SIGKILL);
      ::kill(child, SIGKILL);
      while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
      }
      run.result = stopped ? ChildResult::Stopped : ChildResult::TimedOut;
      return run;
    }
    if (keepOutput) {
      pollfd wait{readEnd.get(), POLLIN, 0};
      ::poll(&wait, 1, 10);
      Drain(readEnd.get(), run.output);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  if (keepOutput) {
    Drain(readEnd.get(), run.output);
  }
  if (WIFEXITED(status)) {
    run.exitCode = WEXITSTATUS(status);
    run.result = run.exitCode == 0 ? ChildResult::Succeeded : ChildResult::Failed;
  } else {
    run.result = ChildResult::Failed;
  }
  return run;
}

}  // namespace win
