// Programs that the setup program starts beside its job (the desktop's database tools, Wine's
// registry editor): each runs with a deadline, so that a program that hangs (on a pipe planted
// among the files it reads, say) is ended and passed over rather than waited on for ever.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace win {

// How long a helper program of a job may take: the desktop's database tools take a moment,
// and one that takes longer is stuck.
inline constexpr std::chrono::seconds kHelperDeadline{5};

enum class ChildResult { Succeeded, Failed, TimedOut, Stopped, NotStarted };

struct ChildRun {
  ChildResult result = ChildResult::NotStarted;
  int exitCode = -1;   // when it exited
  std::string output;  // standard output, when asked for
};

// Whether a stop that the user asks for (stop_signals.h) ends the program at once: a job's own
// steps do, the undo that follows them runs to its end.
enum class OnStop { Wait, End };

// Runs argv[0] (looked up in PATH) with no terminal input; its standard error is dropped and
// its standard output kept when `keepOutput`. A program still running at the deadline, or when
// a stop is asked for and `onStop` says so, is killed with its whole process group.
ChildRun RunWithDeadline(const std::vector<std::string>& argv, std::chrono::milliseconds deadline,
                         bool keepOutput = false, OnStop onStop = OnStop::Wait);

// "update-desktop-database: timed out after 10 s" and the like, for the log.
std::string Describe(const std::vector<std::string>& argv, const ChildRun& run);

}  // namespace win
