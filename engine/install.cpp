// InstallFiles: the Install job, from the working folder to the completion message, as one
// transaction: a failure takes back everything the run did, and only its success lets go of
// what it replaced.
#include <sys/stat.h>

#include <array>
#include <filesystem>
#include <span>
#include <string>

#include "engine/folder_tree.h"
#include "engine/installation.h"
#include "engine/job.h"
#include "engine/registration.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "product/product.h"
#include "protect/decrypt.h"
#include "protect/stored.h"

namespace fs = std::filesystem;

namespace engine {

namespace {

// Whether the folder `path` names is `folder` or lies inside it, links on the way followed, so
// that no spelling of the working folder gets past.
bool IsInside(const std::string& path, const std::string& folder) {
  const auto host = win::ToHost(path);
  const auto folderHost = win::ToHost(folder);
  struct stat outer {};
  if (!host || !folderHost || ::stat(folderHost->c_str(), &outer) != 0) {
    return false;
  }
  for (fs::path at = *host; !at.empty(); at = at.parent_path()) {
    struct stat info {};
    if (::stat(at.c_str(), &info) == 0 && info.st_dev == outer.st_dev &&
        info.st_ino == outer.st_ino) {
      return true;
    }
    if (at == at.parent_path()) {
      break;
    }
  }
  return false;
}

// The destination's missing parent folders, made one level after the other.
void MakeParents(const std::string& destination) {
  const std::string full = win::GetFullPathName(destination);
  // By characters: a trail byte may be "\\".
  for (std::size_t at = 3; at < full.size(); at += win::CharLength(full, at)) {
    if (full[at] != '\\') {
      continue;
    }
    const std::string parent = full.substr(0, at);
    if (!win::DirectoryExists(parent) && !win::CreateDirectory(parent)) {
      return;
    }
  }
}

}  // namespace

Outcome Installation::InstallFiles() {
  return RunJob("installation", view_, [this](win::Journal& journal) { return Install(journal); });
}

bool Installation::OpenArchive() {
  Zip.Password = DecryptText(StoredArchivePassword);
  Zip.TempDir = folders_.TempFolder;
  Zip.ExtrBaseDir = folders_.TempFolder;
  Zip.ExtrOptions.insert(zip::TExtrOpt::ExtrOverWrite);
  Zip.List();
  return Zip.GetCount() > 0;
}

Outcome Installation::Install(win::Journal& journal) {
  const auto earlyFailure = [this](win::MsgId id, const char* message, Outcome outcome) {
    win::ShowMessageBox(id, message);
    view_.InstallationFailed();
    return outcome;
  };

  view_.HideProgress();
  const std::string& TempFolder = folders_.TempFolder;

  win::CreateDirectory(TempFolder);
  // A link there leads to someone else's folder, which closing the wizard would empty.
  if (!win::DirectoryExists(TempFolder) || win::IsSymbolicLink(TempFolder)) {
    return earlyFailure(win::MsgId::WorkingFolderNotMade, "Can't create temp directory!",
                        Outcome::WorkingFolderNotMade);
  }
  if (const auto working = win::ToHost(TempFolder)) {
    journal.NoteWorkingFolder(*working);
  }
  const std::string& destination = destination_;
  // Closing the program empties the working folder: a product installed there would go with
  // it.
  if (IsInside(destination, TempFolder)) {
    return earlyFailure(win::MsgId::DestinationNotMade, "Can't create directory!",
                        Outcome::DestinationNotMade);
  }
  if (makeParents_) {
    MakeParents(destination);
  }
  win::CreateDirectory(destination);
  if (!win::DirectoryExists(destination)) {
    return earlyFailure(win::MsgId::DestinationNotMade, "Can't create directory!",
                        Outcome::DestinationNotMade);
  }
  const std::string SetupFolder = win::ExtractFilePath(win::GetModuleFileName());

  if (!OpenArchive()) {
    return earlyFailure(win::MsgId::ArchiveUnreadable, "INTERNAL ERROR E03",
                        Outcome::ArchiveUnreadable);
  }

  if (withIcons_) {
    win::CreateDirectory(folders_.GroupFolder);
  }

  view_.ShowProgress(product::ProgressMaximum);

  bool succeeded = true;
  {
    // One load of the extraction library for all the payloads.
    const zip::TZipBuilder::LibraryHold library(Zip);
    for (const product::Payload& payload : product::Payloads) {
      succeeded = UnpackFile(payload.baseName);
      if (!succeeded) {
        break;
      }
    }
  }

  // A late failure takes back everything this run did: its files, the folders and group it
  // made, and what it replaced is put back.
  const auto lateFailure = [&](Outcome outcome) {
    view_.InstallationFailed();
    journal.RollBack();
    win::ShowMessageBox(win::MsgId::InstallationFailed, DecryptText(StoredFailureMessage));
    return outcome;
  };

  for (const product::FinalName& pair : product::FinalNames) {
    win::DeleteFile(destination + "\\" + pair.final);
    win::MoveFile(destination + "\\" + pair.unpacked, destination + "\\" + pair.final);
  }

  if (!succeeded) {
    return lateFailure(Outcome::PayloadFailed);
  }

  // Without its copies the product has no program to remove it and no "Setup" to start.
  for (const char* name : product::DistributionFiles) {
    view_.StepProgress(name);
    if (Zip.CopyFile(SetupFolder + name, destination + "\\" + name) < 0) {
      return lateFailure(Outcome::CopyFailed);
    }
  }
  // What the copy of setup.exe loads, where the distribution brings it.
  if (!CopyFolderTree(Zip, SetupFolder + product::RuntimeFolder,
                      destination + "\\" + product::RuntimeFolder)) {
    return lateFailure(Outcome::CopyFailed);
  }
  for (const product::Shortcut& shortcut :
       withIcons_ ? product::Shortcuts : std::span<const product::Shortcut>()) {
    CreateShortcut(shortcut.target, shortcut.name);
  }
  WriteDefaultSettings();
  RegisterUninstaller(destination);

  // Done: what the run replaced goes now, before the user is told.
  journal.Commit();
  win::ShowMessageBox(win::MsgId::Installed, DecryptText(StoredCompletionMessage));
  view_.InstallationCompleted();
  return Outcome::Done;
}

}  // namespace engine
