#include "cli/step_log_file.h"

#include <chrono>
#include <ctime>
#include <optional>

#include "platform/codepage.h"
#include "platform/paths.h"

namespace cli {

namespace {

bool IsWindowsPath(const std::string& name) {
  return name.size() >= 3 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':' &&
         (name[2] == '\\' || name[2] == '/');
}

}  // namespace

StepLogFile::StepLogFile(const std::string& name) {
  std::string host = name;
  if (IsWindowsPath(name)) {
    const std::optional<std::filesystem::path> mapped = win::ToHost(win::Utf8ToAnsi(name));
    if (!mapped) {
      return;
    }
    host = mapped->string();
  }
  // The user named this file; it is theirs to be a link or a terminal.
  file_ = std::fopen(host.c_str(), "we");
}

StepLogFile::~StepLogFile() {
  if (file_) {
    std::fclose(file_);
  }
}

void StepLogFile::Write(const std::string& line) {
  if (!file_) {
    return;
  }
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm local{};
  localtime_r(&seconds, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  std::fprintf(file_, "%s.%03d %s\n", stamp, static_cast<int>(millis),
               win::AnsiToUtf8(line).c_str());
  std::fflush(file_);
}

}  // namespace cli
