/*
 * Runs a program by fork and execvp, with its standard output and error sent into one pipe. The
 * parent reads that pipe to the end before it waits for the child.
 */
#include "kit/run.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace kit {

int Run(const std::vector<std::string>& argv, std::string* output) {
  int pipeFds[2];
  if (argv.empty() || pipe(pipeFds) != 0) {
    return -1;
  }
  const pid_t pid = fork();
  if (pid < 0) {
    close(pipeFds[0]);
    close(pipeFds[1]);
    return -1;
  }
  if (pid == 0) {
    dup2(pipeFds[1], STDOUT_FILENO);
    dup2(pipeFds[1], STDERR_FILENO);
    close(pipeFds[0]);
    close(pipeFds[1]);
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& a : argv) {
      args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // Reached only when execvp fails. _exit leaves the parent's copied stdio buffers and exit
    // handlers alone.
    _exit(127);
  }
  // Without this close the parent would hold a write end itself, and read would never see the end.
  close(pipeFds[1]);
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      break;
    }
    text.append(buffer, static_cast<size_t>(n));
  }
  close(pipeFds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (output) {
    *output = text;
  }
  // A child ended by a signal gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string RunOrThrow(const std::vector<std::string>& argv) {
  std::string output;
  const int code = Run(argv, &output);
  if (code != 0) {
    std::string command;
    for (const std::string& argument : argv) {
      // Arguments are joined by single spaces, unquoted.
      command += (command.empty() ? "" : " ") + argument;
    }
    throw std::runtime_error("\"" + command + "\" failed (exit code " + std::to_string(code) + ")" +
                             (output.empty() ? "" : ":\n" + output));
  }
  return output;
}

}  // namespace kit
