// InstallFiles: the Install job, from the working folder to the completion message, as one
// transaction: a failure takes back everything the run did, and only its success lets go of
// what it replaced.
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/folder_tree.h"
#include "engine/installation.h"
#include "engine/job.h"
#include "engine/placed_files.h"
#include "engine/reasons.h"
#include "engine/registration.h"
#include "platform/codepage.h"
#include "platform/entry_state.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/host_file.h"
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
  const auto outer = folderHost ? win::LookAt(*folderHost) : std::nullopt;
  if (!host || !outer) {
    return false;
  }
  for (fs::path at = *host; !at.empty(); at = at.parent_path()) {
    if (const auto info = win::LookAt(at); info && info->SameObject(*outer)) {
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
  const auto earlyFailure = [this](win::MsgId id, const char* message, Outcome outcome,
                                   const std::string& why = {}) {
    win::ShowMessageBox(id, message, why);
    view_.InstallationFailed();
    return outcome;
  };

  view_.HideProgress();
  const std::string& TempFolder = folders_.TempFolder;

  errno = 0;
  win::CreateDirectory(TempFolder);
  const int tempError = errno;
  // A link there leads to someone else's folder, which closing the wizard would empty.
  if (win::IsSymbolicLink(TempFolder)) {
    return earlyFailure(win::MsgId::WorkingFolderNotMade, "Can't create temp directory!",
                        Outcome::WorkingFolderNotMade,
                        TempFolder + ": a symbolic link stands there");
  }
  if (!win::DirectoryExists(TempFolder)) {
    return earlyFailure(win::MsgId::WorkingFolderNotMade, "Can't create temp directory!",
                        Outcome::WorkingFolderNotMade, WhyFolderNotMade(TempFolder, tempError));
  }
  if (const auto working = win::ToHost(TempFolder)) {
    journal.NoteWorkingFolder(*working);
  }
  const std::string& destination = destination_;
  // Closing the program empties the working folder: a product installed there would go with
  // it.
  if (IsInside(destination, TempFolder)) {
    return earlyFailure(win::MsgId::DestinationNotMade, "Can't create directory!",
                        Outcome::DestinationNotMade,
                        destination + ": it lies in the working folder " + TempFolder +
                            ", which is emptied when the program ends");
  }
  if (makeParents_) {
    MakeParents(destination);
  }
  errno = 0;
  win::CreateDirectory(destination);
  const int destinationError = errno;
  if (!win::DirectoryExists(destination)) {
    return earlyFailure(win::MsgId::DestinationNotMade, "Can't create directory!",
                        Outcome::DestinationNotMade,
                        WhyFolderNotMade(destination, destinationError));
  }
  const std::string program = win::GetModuleFileName();
  const std::string SetupFolder = win::ExtractFilePath(program);

  // What an earlier installation placed here and nobody changed since is the product's own,
  // and goes when this run replaces it; anything else that the run replaces is the user's,
  // and goes to the trash.
  const PlacedFiles earlier = PlacedFiles::Read(destination);
  const FolderContents before = FolderContents::Take(destination);
  const win::ScopedDisposalRule disposal(
      [&earlier](const fs::path& entry) { return earlier.DisposalOf(entry); });

  if (!OpenArchive()) {
    return earlyFailure(win::MsgId::ArchiveUnreadable, "INTERNAL ERROR E03",
                        Outcome::ArchiveUnreadable,
                        SetupFolder + product::Archive + " lists no member");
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
  const auto lateFailure = [&](Outcome outcome, const std::string& why = {}) {
    view_.InstallationFailed();
    journal.RollBack();
    win::ShowMessageBox(win::MsgId::InstallationFailed, DecryptText(StoredFailureMessage), why);
    return outcome;
  };
  const auto copyFailed = [&](const std::string& from, const std::string& to, int result) {
    return lateFailure(Outcome::CopyFailed, "could not copy " + win::GetFullPathName(from) +
                                                " to " + win::GetFullPathName(to) + ": " +
                                                zip::CopyFailure(result, errno));
  };

  for (const product::FinalName& pair : product::FinalNames) {
    win::DeleteFile(destination + "\\" + pair.final);
    win::MoveFile(destination + "\\" + pair.unpacked, destination + "\\" + pair.final);
  }

  if (!succeeded) {
    return lateFailure(Outcome::PayloadFailed);
  }

  // Without its copies the product has no program to remove it and no "Setup" to start. The
  // installed setup.exe is the running program, whatever name a browser saved it under.
  for (const char* name : product::DistributionFiles) {
    view_.StepProgress(name);
    const std::string source =
        std::string_view(name) == product::SetupProgram ? program : SetupFolder + name;
    if (const int result = CopyReplacing(Zip, source, destination + "\\" + name); result < 0) {
      return copyFailed(source, destination + "\\" + name, result);
    }
  }
  // What the copy of setup.exe loads, where the distribution brings it.
  if (!CopyFolderTree(Zip, SetupFolder + product::RuntimeFolder,
                      destination + "\\" + product::RuntimeFolder)) {
    return lateFailure(Outcome::CopyFailed, "could not copy " + SetupFolder +
                                                product::RuntimeFolder + " to " + destination +
                                                "\\" + product::RuntimeFolder + ": " +
                                                std::strerror(errno));
  }
  for (const product::Shortcut& shortcut :
       withIcons_ ? product::Shortcuts : std::span<const product::Shortcut>()) {
    CreateShortcut(shortcut.target, shortcut.name);
  }
  WriteDefaultSettings();
  RegisterUninstaller(destination);
  // What this run placed, for the next installation and for the removal.
  if (!WritePlacedFiles(destination, before, earlier)) {
    throw std::runtime_error("Unable to write to " + destination + "\\" +
                             product::PlacedFilesRecord + ": " + std::strerror(errno));
  }

  // Done: what the run replaced goes now, before the user is told.
  journal.Commit();
  win::ShowMessageBox(win::MsgId::Installed, DecryptText(StoredCompletionMessage));
  view_.InstallationCompleted();
  return Outcome::Done;
}

}  // namespace engine
