#include "engine/log_file.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <optional>

#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/prefix.h"
#include "product/product.h"

namespace engine {

LogFile::LogFile(const std::string& name) {
  std::string host = name;
  if (win::IsDriveAbsolute(name)) {
    const std::optional<std::filesystem::path> mapped = win::ToHost(win::Utf8ToAnsi(name));
    if (!mapped) {
      return;
    }
    host = mapped->string();
  }
  // The user named this file; it is theirs to be a link or a terminal.
  file_ = std::fopen(host.c_str(), "we");
}

LogFile::~LogFile() {
  if (file_) {
    std::fclose(file_);
  }
}

void LogFile::Write(const std::string& line) {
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

std::string DefaultLogName() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char date[16];
  std::strftime(date, sizeof date, "%Y-%m-%d", &local);
  const std::string stem = win::AnsiToUtf8(win::GetTempPath()) + "Setup Log " + date + " #";
  for (int number = 1; number < 1000; ++number) {
    char name[16];
    std::snprintf(name, sizeof name, "%03d.txt", number);
    if (win::GetFileAttributes(win::Utf8ToAnsi(stem + name)) == win::INVALID_FILE_ATTRIBUTES) {
      return stem + name;
    }
  }
  return stem + "999.txt";
}

bool OpenLog(const std::string& requested, const std::vector<std::string>& commandLine,
             std::optional<LogFile>& log) {
  const std::string name = requested.empty() ? DefaultLogName() : requested;
  errno = 0;
  log.emplace(name);
  if (!log->ok()) {
    const std::string why = errno != 0 ? std::strerror(errno) : "no such drive in the prefix";
    log.reset();
    win::ShowMessageBox(win::MsgId::LogNotWritten,
                        "Cannot write the log " + win::Utf8ToAnsi(name) + ": " + why + ".");
    return false;
  }
  std::string line =
      std::string(product::Name) + " setup, version " + product::Version + "; command line:";
  for (const std::string& argument : commandLine) {
    line += " " + argument;
  }
  log->Write(win::Utf8ToAnsi(line));
  log->Write(win::Utf8ToAnsi("Prefix " + win::Prefix().string()));
  log->Write("Code page " + std::to_string(win::GetACP()) + ", locale " +
             win::Utf8ToAnsi(win::CurrentLocale()));
  return true;
}

}  // namespace engine
