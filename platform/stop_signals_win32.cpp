// The stop signals on Windows: the console's events, caught by SetConsoleCtrlHandler while a
// job runs. Ctrl+C and Ctrl+Break raise the flag and let the job go on to undo itself; a close,
// log-off or shut-down, after which Windows ends the process when the handler returns, also
// waits there until the job has ended. Windows allows a close about five seconds and a shut-down
// a little more; the wait is bounded by the longest, and Windows cuts it shorter where it will.
#include "platform/stop_signals.h"

#include <atomic>
#include <string>

#include "platform/stop_signals_win32.h"

#include "platform/system_api_win32.h"

namespace win {

namespace {

constexpr DWORD kLongestWait = 20000;  // milliseconds

std::atomic<int> stopEvent{0};
std::atomic<bool> catching{false};

// Set while no job runs: a handler that waits on it returns at once.
HANDLE JobEnded() {
  static const HANDLE ended = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  return ended;
}

BOOL WINAPI OnControl(DWORD event) {
  return detail::OnConsoleEvent(event) ? TRUE : FALSE;
}

}  // namespace

bool detail::OnConsoleEvent(unsigned long event) {
  if (!catching.load()) {
    return false;
  }
  int none = 0;
  stopEvent.compare_exchange_strong(none, static_cast<int>(event) + 1);
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) {
    WaitForSingleObject(JobEnded(), kLongestWait);
  }
  return true;
}

Stopped::Stopped(int signal)
    : std::runtime_error("Setup was stopped by " + DescribeStop(signal) + "."), signal_(signal) {}

StopSignals::StopSignals() {
  stopEvent = 0;
  ResetEvent(JobEnded());
  catching = true;
  SetConsoleCtrlHandler(OnControl, TRUE);
}

StopSignals::~StopSignals() {
  // A handler that saw the job running is let go; one that comes later finds none.
  catching = false;
  SetEvent(JobEnded());
  SetConsoleCtrlHandler(OnControl, FALSE);
}

int StopRequested() {
  return stopEvent.load();
}

void ThrowIfStopped() {
  if (const int signal = stopEvent.load(); signal != 0) {
    throw Stopped(signal);
  }
}

std::string DescribeStop(int signal) {
  switch (signal - 1) {
    case CTRL_C_EVENT:
      return "Ctrl+C";
    case CTRL_BREAK_EVENT:
      return "Ctrl+Break";
    case CTRL_CLOSE_EVENT:
      return "the closing of its console";
    case CTRL_LOGOFF_EVENT:
      return "the user's logging off";
    case CTRL_SHUTDOWN_EVENT:
      return "the shut-down of Windows";
  }
  return "the console's event " + std::to_string(signal - 1);
}

}  // namespace win
