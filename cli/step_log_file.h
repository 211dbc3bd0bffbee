// The /LOG= file: every step of the run with its time, written as it happens, so that a run
// that is cut short still leaves its log.
#pragma once

#include <cstdio>
#include <string>

#include "platform/step_log.h"

namespace cli {

class StepLogFile : public win::StepLog {
 public:
  // A Windows path ("C:\setup.log") goes through the prefix; any other is a path of this
  // system, relative to the current folder.
  explicit StepLogFile(const std::string& name);
  ~StepLogFile() override;
  StepLogFile(const StepLogFile&) = delete;
  StepLogFile& operator=(const StepLogFile&) = delete;

  bool ok() const { return file_ != nullptr; }
  void Write(const std::string& line) override;

 private:
  std::FILE* file_ = nullptr;
};

}  // namespace cli
