#include "platform/step_log.h"

namespace win {

namespace {

StepLog*& Current() {
  static StepLog* current = nullptr;
  return current;
}

}  // namespace

StepLog* SetStepLog(StepLog* log) {
  StepLog* previous = Current();
  Current() = log;
  return previous;
}

void LogStep(const std::string& line) {
  if (StepLog* log = Current()) {
    log->Write(line);
  }
}

bool LoggingSteps() {
  return Current() != nullptr;
}

}  // namespace win
