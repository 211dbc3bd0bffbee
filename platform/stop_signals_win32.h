// The console's handler of the stop signals on Windows (stop_signals.h), for the suite's cases:
// a console's events cannot be sent to one process alone.
#pragma once

namespace win::detail {

// What the handler does with one of the console's events (CTRL_C_EVENT and the others): true
// when it was taken as a stop, false when it is left to its usual effect (no job runs). For a
// close, log-off or shut-down it returns only once the job has ended, or after the longest wait.
bool OnConsoleEvent(unsigned long event);

}  // namespace win::detail
