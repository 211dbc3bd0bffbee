// What became of a helper program, for the log: the same words on both systems.
#include "platform/child_process.h"

namespace win {

std::string Describe(const std::vector<std::string>& argv, const ChildRun& run) {
  const std::string name = argv.empty() ? std::string("(nothing)") : argv[0];
  switch (run.result) {
    case ChildResult::Succeeded:
      return name + ": done";
    case ChildResult::Failed:
      return name + ": failed" +
             (run.exitCode >= 0 ? " with exit code " + std::to_string(run.exitCode) : "");
    case ChildResult::TimedOut:
      return name + ": did not end in time and was stopped";
    case ChildResult::Stopped:
      return name + ": stopped with the job";
    case ChildResult::NotStarted:
      break;
  }
  return name + ": could not be started";
}

}  // namespace win
