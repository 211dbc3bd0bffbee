// The program as a child measurement runs it: a Qt application of its own, the given prefix,
// the distribution's setup.exe as the running module, and message boxes recorded, not shown.
#pragma once

#include <QApplication>
#include <filesystem>
#include <vector>

#include "platform/msgbox.h"

namespace bench {

class ProgramRun {
 public:
  ProgramRun(const std::filesystem::path& distribution, const std::filesystem::path& prefix);
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;

  std::vector<win::MsgId> ids() const { return boxes_.ids(); }
  // Writes the recorded boxes to stderr, below a failed measurement's message.
  void PrintBoxes() const;

 private:
  // QApplication keeps references to these for its whole life.
  int argc_ = 1;
  char name_[18] = "qzr_bench_install";
  char* argv_[2] = {name_, nullptr};
  QApplication app_;
  win::ScopedMessageRecorder boxes_;
};

}  // namespace bench
