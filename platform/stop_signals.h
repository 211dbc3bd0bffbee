// A job that the user or the system stops (SIGTERM, SIGINT, SIGHUP) is undone like a job that
// failed, instead of dying half done. While a job runs, those signals only raise a flag; the
// job's next change, and its long loops, see it and throw Stopped, which the job answers by
// undoing what it did.
//
// On Windows (stop_signals_win32.cpp) the console's events stand for the signals: Ctrl+C,
// Ctrl+Break, the console's close, log-off and shut-down. Windows ends the process as soon as
// its handler returns from a close, log-off or shut-down, so the handler holds it until the job
// has undone its changes (the end of StopSignals' life), within the few seconds that Windows
// gives. A process that loads user32.dll (one that shows a message box does) hears of no log-off
// or shut-down through its console: its windows are asked instead (WM_QUERYENDSESSION), which
// is the front end's to answer.
#pragma once

#include <stdexcept>
#include <string>

namespace win {

// A stop's number is the signal on Linux; on Windows the console's event plus one (CTRL_C_EVENT
// is 1, CTRL_BREAK_EVENT 2, CTRL_CLOSE_EVENT 3, CTRL_LOGOFF_EVENT 6, CTRL_SHUTDOWN_EVENT 7),
// so that 0 still means none.
class Stopped : public std::runtime_error {
 public:
  explicit Stopped(int signal);
  int signal() const { return signal_; }

 private:
  int signal_;
};

// Catches the stop signals for its lifetime and restores what was there before. A signal that
// comes when no job runs has its usual effect. Its end lets a close, log-off or shut-down of
// Windows that came meanwhile go on.
class StopSignals {
 public:
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;
};

// The signal that asked for a stop during the current or last job, or 0.
int StopRequested();
// Throws Stopped when a stop was asked for.
void ThrowIfStopped();
// What a stop's number stands for, for the log: "signal 15 (Terminated)", "Ctrl+C".
std::string DescribeStop(int signal);

}  // namespace win
