// InstallFiles: the Install job, from the working folder to the completion message.
#include <array>
#include <string>

#include "engine/installation.h"
#include "engine/placed_files.h"
#include "engine/product.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "protect/decrypt.h"
#include "protect/stored.h"

namespace engine {

Outcome Installation::InstallFiles() {
  const auto earlyFailure = [this](const char* message, Outcome outcome) {
    win::ShowMessageBox(win::MsgKind::Error, message);
    view_.InstallationFailed();
    return outcome;
  };

  view_.HideProgress();
  const std::string& TempFolder = folders_.TempFolder;

  win::CreateDirectory(TempFolder);
  // A link there leads to someone else's folder, which closing the wizard would empty.
  if (!win::DirectoryExists(TempFolder) || win::IsSymbolicLink(TempFolder)) {
    return earlyFailure("Can't create temp directory!", Outcome::WorkingFolderNotMade);
  }
  const std::string& destination = destination_;
  win::CreateDirectory(destination);
  if (!win::DirectoryExists(destination)) {
    return earlyFailure("Can't create directory!", Outcome::DestinationNotMade);
  }
  const std::string SetupFolder = win::ExtractFilePath(win::GetModuleFileName());

  Zip.Password = DecryptText(StoredArchivePassword);
  Zip.TempDir = TempFolder;
  Zip.ExtrBaseDir = TempFolder;
  Zip.ExtrOptions.insert(zip::TExtrOpt::ExtrOverWrite);
  Zip.List();
  if (Zip.GetCount() <= 0) {
    return earlyFailure("INTERNAL ERROR E03", Outcome::ArchiveUnreadable);
  }

  win::CreateDirectory(folders_.GroupFolder);

  view_.ShowProgress(product::ProgressMaximum);

  // What the folder held before the payloads, so that a failure takes back only this run's
  // files and leaves the user's own, and an earlier installation's that were not replaced.
  PlacedFiles placed;
  placed.TakeSnapshot(destination);

  bool succeeded = true;
  for (const product::Payload& payload : product::Payloads) {
    succeeded = UnpackFile(payload.baseName);
    if (!succeeded) {
      break;
    }
  }

  // A late failure takes back what this run placed in the destination, and only that.
  const auto lateFailure = [&](Outcome outcome) {
    view_.InstallationFailed();
    for (const std::string& path : placed.ListPlaced()) {
      win::SetFileAttributes(path, 0);
      win::DeleteFile(path);
    }
    const std::string failure = DecryptText(StoredFailureMessage);
    win::ShowMessageBox(win::MsgKind::Error, failure);
    return outcome;
  };

  for (const product::FinalName& pair : product::FinalNames) {
    // A complete run always ends with the final names. After a failure only what this run
    // unpacked is renamed, so an earlier installation's file stays when the run stopped
    // before reaching its payload.
    if (!succeeded && !placed.WasPlaced(pair.unpacked)) {
      continue;
    }
    win::DeleteFile(destination + "\\" + pair.final);
    win::MoveFile(destination + "\\" + pair.unpacked, destination + "\\" + pair.final);
  }

  if (!succeeded) {
    return lateFailure(Outcome::PayloadFailed);
  }

  // Without its copies the product has no program to remove it and no "Setup" to start.
  for (const char* name : product::DistributionFiles) {
    view_.StepProgress(std::string("Copying ") + name);
    if (Zip.CopyFile(SetupFolder + name, destination + "\\" + name) < 0) {
      return lateFailure(Outcome::CopyFailed);
    }
  }
  for (const product::Shortcut& shortcut : product::Shortcuts) {
    CreateShortcut(shortcut.target, shortcut.name);
  }
  WriteDefaultSettings();

  const std::string completion = DecryptText(StoredCompletionMessage);
  win::ShowMessageBox(win::MsgKind::Information, completion);
  view_.InstallationCompleted();
  return Outcome::Done;
}

}  // namespace engine
