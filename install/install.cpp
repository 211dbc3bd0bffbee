// InstallFiles: the Install job, from the working folder to the completion message.
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <array>
#include <string>

#include "install/placed_files.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "protect/decrypt.h"
#include "protect/stored.h"
#include "wizard/form.h"

namespace {

// The payloads of the install archive, in the order they are unpacked.
constexpr std::array<const char*, 10> kPayloads = {"license", "readme",   "release",  "qzr2i",
                                                   "qze",     "qzr2_hlp", "qzr2_cnt", "qzr2t",
                                                   "qzr2",    "back05"};

// Unpacked names and the names the product expects.
struct FinalName {
  const char* unpacked;
  const char* final;
};
constexpr std::array<FinalName, 3> kFinalNames = {{
    {"qzr2t.exe", "qzr2.exe"},
    {"qzr2_hlp.hlp", "qzr2.hlp"},
    {"qzr2_cnt.cnt", "qzr2.cnt"},
}};

constexpr std::array<const char*, 3> kDistributionFiles = {"setup.exe", "qzrinst.ilb",
                                                           "UnzDll.dll"};

struct Shortcut {
  const char* target;
  const char* name;
};
constexpr std::array<Shortcut, 6> kShortcuts = {{
    {"setup.exe", "Setup"},
    {"qzr2.exe", "Halvenor Player II"},
    {"qze.exe", "Halvenor Editor II"},
    {"qzr2.hlp", "Help"},
    {"release.txt", "Release notes"},
    {"readme.txt", "Readme"},
}};

}  // namespace

void TForm1::InstallFiles() {
  const auto earlyFailure = [this](const char* message) {
    win::ShowMessageBox(win::MsgKind::Error, message);
    Button2->setEnabled(true);
    L_I1->hide();
    L_I2->hide();
    PB->hide();
  };

  PB->hide();

  win::CreateDirectory(TempFolder);
  // A link there leads to someone else's folder, which closing the wizard would empty.
  if (!win::DirectoryExists(TempFolder) || win::IsSymbolicLink(TempFolder)) {
    earlyFailure("Can't create temp directory!");
    return;
  }
  const std::string destination = DestinationFolder();
  win::CreateDirectory(destination);
  if (!win::DirectoryExists(destination)) {
    earlyFailure("Can't create directory!");
    return;
  }
  SetupFolder = win::ExtractFilePath(win::GetModuleFileName());

  Zip.Password = DecryptText(StoredArchivePassword);
  Zip.TempDir = TempFolder;
  Zip.ExtrBaseDir = TempFolder;
  Zip.ExtrOptions.insert(zip::TExtrOpt::ExtrOverWrite);
  Zip.List();
  if (Zip.GetCount() <= 0) {
    earlyFailure("INTERNAL ERROR E03");
    return;
  }

  win::CreateDirectory(GroupFolder);

  PB->show();
  PB->setMaximum(14);
  PB->setValue(0);

  // What the folder held before the payloads, so that a failure takes back only this run's
  // files and leaves the user's own, and an earlier installation's that were not replaced.
  PlacedFiles placed;
  placed.TakeSnapshot(destination);

  bool succeeded = true;
  for (const char* payload : kPayloads) {
    succeeded = UnpackFile(payload);
    if (!succeeded) {
      break;
    }
  }

  // A late failure takes back what this run placed in the destination, and only that.
  const auto lateFailure = [&] {
    Button2->setEnabled(true);
    L_I1->hide();
    L_I2->hide();
    PB->hide();
    for (const std::string& path : placed.ListPlaced()) {
      win::SetFileAttributes(path, 0);
      win::DeleteFile(path);
    }
    const std::string failure = DecryptText(StoredFailureMessage);
    win::ShowMessageBox(win::MsgKind::Error, failure);
  };

  for (const FinalName& pair : kFinalNames) {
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
    lateFailure();
    return;
  }

  // Without its copies the product has no program to remove it and no "Setup" to start.
  for (const char* name : kDistributionFiles) {
    PB->setValue(PB->value() + 1);
    if (Zip.CopyFile(SetupFolder + name, destination + "\\" + name) < 0) {
      lateFailure();
      return;
    }
  }
  for (const Shortcut& shortcut : kShortcuts) {
    CreateShortcut(shortcut.target, shortcut.name);
  }
  WriteDefaultSettings();

  const std::string completion = DecryptText(StoredCompletionMessage);
  win::ShowMessageBox(win::MsgKind::Information, completion);
  CloseWizard();
  L_I1->setText("");
  L_I2->setText("OK, close the setup.");
  L_I2->adjustSize();
  Button2->setEnabled(true);
  Button2->setText("Close");
}
