// Running a program on Windows: CreateProcessW with a command line quoted so that the C
// runtime's parser gives the program its arguments back as they were, standard output and
// error into one pipe.
#include <windows.h>

#include <stdexcept>

#include "kit/run.h"
#include "platform/command_line_win32.h"

namespace kit {

int Run(const std::vector<std::string>& argv, std::string* output) {
  if (argv.empty()) {
    return -1;
  }
  // Both pipe ends are made inheritable. The next line takes that back from the read end, so the
  // child holds only the write end.
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inherited, 0)) {
    return -1;
  }
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  std::wstring line = win::detail::CommandLine(argv);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = writeEnd;
  startup.hStdError = writeEnd;
  PROCESS_INFORMATION process{};
  // The buffer is passed writable because CreateProcessW may change the command line it is given.
  // A null application name lets it find the program from the line's first token.
  const BOOL started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                      nullptr, &startup, &process);
  // Closing the parent's write end lets ReadFile fail, and the loop stop, once the child and
  // anything it started have closed theirs.
  CloseHandle(writeEnd);
  if (!started) {
    CloseHandle(readEnd);
    // 127 for a program that could not be started, as on POSIX.
    return 127;
  }
  std::string text;
  char buffer[4096];
  DWORD n = 0;
  while (ReadFile(readEnd, buffer, sizeof buffer, &n, nullptr) && n > 0) {
    text.append(buffer, n);
  }
  CloseHandle(readEnd);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  const BOOL exited = GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  if (output) {
    *output = text;
  }
  // The exit code is returned as it is, so a code above INT_MAX becomes negative as an int.
  return exited ? static_cast<int>(code) : -1;
}

std::string RunOrThrow(const std::vector<std::string>& argv) {
  std::string output;
  const int code = Run(argv, &output);
  if (code != 0) {
    std::string command;
    for (const std::string& argument : argv) {
      command += (command.empty() ? "" : " ") + argument;
    }
    throw std::runtime_error("\"" + command + "\" failed (exit code " + std::to_string(code) + ")" +
                             (output.empty() ? "" : ":\n" + output));
  }
  return output;
}

}  // namespace kit
