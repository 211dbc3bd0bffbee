// Helper programs on Windows: CreateProcessW with a command line that the C runtime's parser
// gives back as the arguments were (UTF-8, as the host's text is), no console window, input and
// error from and to NUL. The program runs in a job object of its own, so that what it starts in
// turn ends with it, as a process group does on Linux; at the deadline, or at a stop that is to
// end it, the whole job is ended.
#include "platform/child_process.h"
#include "platform/command_line_win32.h"

#include <string>

#include "platform/stop_signals.h"

#include "platform/system_api_win32.h"

namespace win {

namespace {

using Clock = std::chrono::steady_clock;

class Handle {
 public:
  explicit Handle(HANDLE handle = nullptr) : handle_(handle) {}
  ~Handle() { Close(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return handle_; }
  HANDLE* Out() { return &handle_; }
  explicit operator bool() const { return handle_ && handle_ != INVALID_HANDLE_VALUE; }
  void Close() {
    if (*this) {
      CloseHandle(handle_);
    }
    handle_ = nullptr;
  }

 private:
  HANDLE handle_;
};

HANDLE Null(DWORD access) {
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  return CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, OPEN_EXISTING,
                     0, nullptr);
}

// Reads what is there without waiting, so that a child that fills the pipe is never blocked.
void Drain(HANDLE pipe, std::string& output) {
  char buffer[4096];
  DWORD available = 0;
  while (PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
    DWORD read = 0;
    if (!ReadFile(pipe, buffer, sizeof buffer, &read, nullptr) || read == 0) {
      return;
    }
    output.append(buffer, read);
  }
}

}  // namespace

ChildRun RunWithDeadline(const std::vector<std::string>& argv, std::chrono::milliseconds deadline,
                         bool keepOutput, OnStop onStop) {
  ChildRun run;
  if (argv.empty()) {
    return run;
  }
  Handle readEnd;
  Handle output;
  if (keepOutput) {
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    if (!CreatePipe(readEnd.Out(), output.Out(), &inherited, 0)) {
      return run;
    }
    SetHandleInformation(readEnd.get(), HANDLE_FLAG_INHERIT, 0);
  } else {
    *output.Out() = Null(GENERIC_WRITE);
  }
  Handle input(Null(GENERIC_READ));
  Handle error(Null(GENERIC_WRITE));
  Handle job(CreateJobObjectW(nullptr, nullptr));
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!input || !error || !output || !job ||
      !SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits,
                               sizeof limits)) {
    return run;
  }
  std::wstring line = detail::CommandLine(argv);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input.get();
  startup.hStdOutput = output.get();
  startup.hStdError = error.get();
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE,
                      CREATE_SUSPENDED | CREATE_NO_WINDOW, nullptr, nullptr, &startup, &started)) {
    return run;
  }
  Handle process(started.hProcess);
  Handle thread(started.hThread);
  // In its job before it runs a single instruction, so that nothing it starts escapes it.
  if (!AssignProcessToJobObject(job.get(), process.get())) {
    TerminateProcess(process.get(), 1);
    return run;
  }
  ResumeThread(thread.get());
  output.Close();

  const Clock::time_point end = Clock::now() + deadline;
  while (WaitForSingleObject(process.get(), 10) == WAIT_TIMEOUT) {
    if (keepOutput) {
      Drain(readEnd.get(), run.output);
    }
    const bool stopped = onStop == OnStop::End && StopRequested() != 0;
    if (stopped || Clock::now() >= end) {
      TerminateJobObject(job.get(), 1);
      WaitForSingleObject(process.get(), INFINITE);
      run.result = stopped ? ChildResult::Stopped : ChildResult::TimedOut;
      return run;
    }
  }
  if (keepOutput) {
    Drain(readEnd.get(), run.output);
  }
  DWORD code = 0;
  if (!GetExitCodeProcess(process.get(), &code)) {
    run.result = ChildResult::Failed;
    return run;
  }
  run.exitCode = static_cast<int>(code);
  run.result = code == 0 ? ChildResult::Succeeded : ChildResult::Failed;
  return run;
}

namespace detail {

std::wstring CommandLine(const std::vector<std::string>& argv) {
  std::wstring line;
  for (const std::string& argument : argv) {
    if (!line.empty()) {
      line += L' ';
    }
    const int size = static_cast<int>(argument.size());
    std::wstring wide(static_cast<std::size_t>(
                          MultiByteToWideChar(CP_UTF8, 0, argument.data(), size, nullptr, 0)),
                      L'\0');
    MultiByteToWideChar(CP_UTF8, 0, argument.data(), size, wide.data(),
                        static_cast<int>(wide.size()));
    if (!wide.empty() && wide.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
      line += wide;
      continue;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (const wchar_t c : wide) {
      if (c == L'\\') {
        ++backslashes;
        continue;
      }
      line.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
      backslashes = 0;
      line += c;
    }
    line.append(2 * backslashes, L'\\');
    line += L'"';
  }
  return line;
}

}  // namespace detail

}  // namespace win
