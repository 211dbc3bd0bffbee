// The log that /LOG asks for, of the wizard and of the command line alike: every step of the
// run with its time, written as it happens, so that a run that is cut short still leaves its
// log. The session opens it once it holds the prefix.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/step_log.h"

namespace engine {

class LogFile : public win::StepLog {
 public:
  // A Windows path ("C:\setup.log") goes through the prefix; any other is a path of this
  // system, relative to the current folder.
  explicit LogFile(const std::string& name);
  ~LogFile() override;
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  bool ok() const { return file_ != nullptr; }
  void Write(const std::string& line) override;
  const std::string& name() const { return name_; }
  // The error that a write of the log met first, or 0.
  int failure() const { return failure_; }

 private:
  std::string name_;
  std::FILE* file_ = nullptr;
  int failure_ = 0;
};

// Whether `name` (UTF-8; empty for the default name) may be the log: a regular file or a new
// one, never a pipe, device or folder, whose opening could wait or whose bytes go elsewhere.
// Says why not in a box.
bool CheckLogName(const std::string& name);

// The name that /LOG alone gives the log, as Inno Setup names its own: "Setup Log YYYY-MM-DD
// #NNN.txt" in the Windows Temp folder, with the first number not yet taken.
std::string DefaultLogName();

// Opens the log `name` (UTF-8; empty for the default name) and writes its header: the program,
// its command line, the prefix, the code page and the locale. False, said in its message with
// the system's reason, when the log cannot be written.
bool OpenLog(const std::string& name, const std::vector<std::string>& commandLine,
             std::optional<LogFile>& log);

}  // namespace engine
