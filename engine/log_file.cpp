/*
 * Writes the run's log as a stdio stream, one line per step with the local time to the
 * millisecond, flushed at once. Lines arrive in the ANSI code page and are stored as UTF-8.
 * CheckLogName screens the name before the run, and OpenLog opens it or the default name and
 * writes the header.
 */
#include "engine/log_file.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <optional>

#include "platform/codepage.h"
#include "platform/entry_state.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/prefix.h"
#include "product/product.h"

namespace engine {

namespace {

// The log's path on this system: a Windows path through the prefix, any other as it is (UTF-8).
std::optional<std::filesystem::path> HostName(const std::string& name) {
  // A name without a drive is the host's own path, its UTF-8 bytes kept; a drive path goes to the
  // ANSI code page and through the prefix, and may map to nothing.
  if (!win::IsDriveAbsolute(name)) {
    return std::filesystem::path(std::u8string(name.begin(), name.end()));
  }
  return win::ToHost(win::Utf8ToAnsi(name));
}

}  // namespace

bool CheckLogName(const std::string& requested) {
  if (requested.empty()) {
    return true;
  }
  const auto host = HostName(requested);
  // The user named this file; a link to a regular file of theirs is theirs to give.
  if (host) {
    const auto facts = win::LookAt(*host);
    if (!facts || facts->kind == win::host::EntryKind::File) {
      return true;
    }
  }
  // Also reached when the prefix cannot map a drive path.
  win::ShowMessageBox(
      win::MsgId::LogNotWritten,
      "Cannot write the log " + win::Utf8ToAnsi(requested) + ": it is not a regular file.");
  return false;
}

LogFile::LogFile(const std::string& name) : name_(name) {
  const auto host = HostName(name);
  if (!host) {
    // A missing host path counts as ENOENT, which OpenLog words as no such drive or folder.
    failure_ = ENOENT;
    return;
  }
  // A name that became a pipe since it was checked is refused, not waited on.
  win::FileHandle file = win::OpenForWriting(*host);
  if (!file) {
    failure_ = errno;
    return;
  }
  file_ = ::fdopen(file.get(), "wb");
  if (!file_) {
    failure_ = errno;
    return;
  }
  // The stream takes the descriptor only after fdopen succeeds, and fclose in the destructor then
  // closes it.
  file.Release();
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
  // For example, 42 ms past a whole second is written as the seconds stamp followed by ".042".
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm local{};
  localtime_r(&seconds, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  const bool written = std::fprintf(file_, "%s.%03d %s\n", stamp, static_cast<int>(millis),
                                    win::AnsiToUtf8(line).c_str()) >= 0 &&
                       std::fflush(file_) == 0;
  // Only the first failure is kept, and EIO stands in when the failing call left errno at 0.
  if (!written && failure_ == 0) {
    failure_ = errno != 0 ? errno : EIO;
  }
}

std::string DefaultLogName() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char date[16];
  std::strftime(date, sizeof date, "%Y-%m-%d", &local);
  const std::string stem = win::AnsiToUtf8(win::GetTempPath()) + "Setup Log " + date + " #";
  // Tries #001 to #999 and takes the first name that has no entry: with #001 and #002 present it
  // returns #003, and when all are taken it returns #999.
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
  // Cleared so that the reason read after a failed opening comes from this opening and not from an
  // earlier call.
  errno = 0;
  log.emplace(name);
  if (!log->ok()) {
    const std::string why = log->failure() == ENOENT && win::IsDriveAbsolute(name)
                                ? "no such drive or folder in the prefix"
                                : std::strerror(log->failure());
    // Dropped before the box, so on false the caller's optional holds no log.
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
  // The header lines go in as ANSI text, since Write converts each one to UTF-8.
  log->Write(win::Utf8ToAnsi(line));
  // On Windows the drives are the system's own, and no prefix holds them.
  log->Write(win::Prefix().empty() ? std::string("Drives of the system, no prefix")
                                   : win::Utf8ToAnsi("Prefix " + win::Prefix().string()));
  log->Write("Code page " + std::to_string(win::GetACP()) + ", locale " +
             win::Utf8ToAnsi(win::CurrentLocale()));
  return true;
}

}  // namespace engine
