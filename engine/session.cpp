#include "engine/session.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <variant>
#include <vector>

#include "engine/job.h"
#include "engine/reasons.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/prefix.h"
#include "platform/search.h"
#include "platform/step_log.h"
#include "platform/stop_signals.h"
#include "platform/types.h"
#include "platform/wine_registry.h"
#include "product/product.h"

namespace engine {

namespace {

// A special folder's path, or "" when the shell has none or it does not fit in MAX_PATH.
std::string GetSpecialFolderPath(int csidl) {
  const std::optional<std::string> folder = win::GetSpecialFolderLocation(csidl);
  // The shell hands the path over in a MAX_PATH buffer; a longer one does not come back.
  if (!folder || folder->size() >= win::MAX_PATH) {
    return "";
  }
  return *folder;
}

// A prefix that nobody has made yet, booted by Wine where Wine is installed and asked for, and
// otherwise given the skeleton; what was done, for the log. A prefix with drives is Wine's own,
// or one that the user or an earlier run chose to use as it stands, and is left so.
std::vector<std::string> MakePrefixReady(bool bootWithWine) {
  std::vector<std::string> done;
  if (win::PrefixMade()) {
    return done;
  }
  if (bootWithWine) {
    std::string what;
    if (win::BootPrefix(what) != win::Boot::NotNeeded) {
      done.push_back(what);
    }
  }
  if (!win::PrefixMade() && win::MakePrefix()) {
    done.push_back("Made the prefix " + win::Prefix().string() + " with drives C: and Z:");
  }
  return done;
}

// Anything at the prefix's name, a file or a dangling link too, is held or refused; only a
// prefix still to be made needs no lock yet. Windows' own drives (no prefix) are always there.
bool PrefixExists() {
  std::error_code ec;
  return win::Prefix().empty() ||
         std::filesystem::exists(std::filesystem::symlink_status(win::Prefix(), ec));
}

}  // namespace

bool Session::Lock() {
  // A second setup program in the same prefix would take back the first one's files when it
  // failed, while the first still reports success; it leaves the first one's log alone too. A
  // prefix that cannot be locked cannot be shared safely either.
  switch (lock_.TryAcquire()) {
    case win::InstanceLock::Result::Held:
      return true;
    case win::InstanceLock::Result::Busy:
      win::ShowMessageBox(win::MsgId::AlreadyRunning, "Setup is already running.");
      return false;
    case win::InstanceLock::Result::Failed:
      win::ShowMessageBox(win::MsgId::PrefixNotLocked, "Setup cannot lock the Wine prefix " +
                                                           win::Prefix().string() + ": " +
                                                           std::strerror(errno) + ".");
      return false;
  }
  return false;
}

Start Session::Open(const StartOptions& options) {
  // Refused before the lock, so that a name that could keep the run waiting holds no prefix.
  if (options.log && !CheckLogName(*options.log)) {
    return Start::LogNotWritten;
  }
  // The default log goes into the prefix's Temp folder, which the user asked for.
  std::vector<std::string> prefixMade;
  if (options.log && options.log->empty()) {
    prefixMade = MakePrefixReady(true);
  }
  if (PrefixExists() && !Lock()) {
    return Start::AlreadyRunning;
  }
  if (options.log) {
    if (!OpenLog(*options.log, options.commandLine, log_)) {
      return Start::LogNotWritten;
    }
    logging_.emplace(&*log_);
  }
  for (const std::string& line : prefixMade) {
    win::LogStep(line);
  }
  if (!FinishInterruptedJob()) {
    return Start::JournalRefused;
  }

  folders_ = {win::GetTempPath() + product::WorkingFolder + "\\",
              GetSpecialFolderPath(win::CSIDL_PROGRAMS) + "\\" + product::Name + "\\"};
  setupFolder_ = win::ExtractFilePath(win::GetModuleFileName());
  const std::string archive = setupFolder_ + product::Archive;
  if (!win::FileExists(archive)) {
    win::ShowMessageBox(win::MsgId::ArchiveMissing, "INTERNAL ERROR E00", WhyNoArchive(archive));
    return Start::ArchiveMissing;
  }
  zip_.SetZipFileName(archive);
  return Start::Ready;
}

bool Session::CheckInstalled() {
  if (win::FileExists(setupFolder_ + product::SettingsFile)) {
    return true;
  }
  win::ShowMessageBox(win::MsgId::NotInstalled, "Please install first.");
  return false;
}

Installation Session::MakeInstallation(JobView& view, const std::string& destination) {
  return Installation(view, zip_, folders_, destination);
}

bool Session::PrepareForJob(bool bootWithWine) {
  for (const std::string& line : MakePrefixReady(bootWithWine)) {
    win::LogStep(line);
  }
  return lock_.Held() || Lock();
}

Outcome Session::InstallFiles(JobView& view, const std::string& destination,
                              InstallChoices choices) {
  if (!PrepareForJob(true)) {
    view.InstallationFailed();
    return Outcome::AlreadyRunning;
  }
  Installation installation = MakeInstallation(view, destination);
  if (choices.makeParentFolders) {
    installation.MakeParentFolders();
  }
  if (!choices.withIcons) {
    installation.WithoutIcons();
  }
  return installation.InstallFiles();
}

Outcome Session::UninstallFiles(JobView& view) {
  const auto found = InstallationToRemove(view);
  if (const Outcome* refused = std::get_if<Outcome>(&found)) {
    return *refused;
  }
  if (!PrepareForJob(false)) {
    view.RemovalFailed();
    return Outcome::AlreadyRunning;
  }
  return RemoveInstallation(view, std::get<std::string>(found), folders_.GroupFolder);
}

bool Session::Guard(const std::function<void()>& handler) {
  try {
    handler();
    return true;
  } catch (...) {
    ShowEscapedError(std::current_exception());
    return false;
  }
}

void Session::EmptyWorkingFolder() {
  const std::string& tempFolder = folders_.TempFolder;
  // Before the folders are settled there is no working folder, and "*.*" alone would mean the
  // current one.
  if (tempFolder.empty() || win::IsSymbolicLink(tempFolder)) {
    return;
  }
  constexpr win::DWORD kFiles =
      win::FILE_ATTRIBUTE_READONLY | win::FILE_ATTRIBUTE_HIDDEN | win::FILE_ATTRIBUTE_ARCHIVE;
  win::FileSearch search(tempFolder + "*.*", kFiles);
  for (win::TSearchRec found; search.Next(found);) {
    win::SetFileAttributes(tempFolder + found.Name, 0);
    win::DeleteFile(tempFolder + found.Name);
  }
  win::RemoveDirectory(tempFolder);
}

void Session::End(int exitCode) {
  win::LogStep("Exit code " + std::to_string(exitCode));
}

void Session::EndBySignal(int signal) {
  win::LogStep("Ended by " + win::DescribeStop(signal));
}

bool Session::LogWritten() const {
  if (!log_ || log_->failure() == 0) {
    return true;
  }
  std::fprintf(stderr, "error: the log %s could not be written to its end: %s\n",
               log_->name().c_str(), std::strerror(log_->failure()));
  return false;
}

}  // namespace engine
