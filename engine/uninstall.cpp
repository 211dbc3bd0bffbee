// UninstallFiles: the Uninstall job, run from the copy of the program in the installation
// folder.
#include <algorithm>
#include <string>
#include <variant>

#include "engine/installation.h"
#include "engine/job.h"
#include "engine/menu_entries.h"
#include "engine/placed_files.h"
#include "engine/registration.h"
#include "platform/changes.h"
#include "platform/entry_state.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/inifile.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/search.h"
#include "platform/step_log.h"
#include "product/product.h"

namespace {

// Files with or without the read-only, hidden and archive marks; system files stay.
constexpr win::DWORD kProductFiles =
    win::FILE_ATTRIBUTE_READONLY | win::FILE_ATTRIBUTE_HIDDEN | win::FILE_ATTRIBUTE_ARCHIVE;

// The class library read the value through a buffer of 2048 characters, so a longer one
// never named the folder whole; and no folder name holds a control character, the zero byte
// among them. Such a value comes from a damaged file, and a guess at a folder from it could
// delete files anywhere.
constexpr std::size_t kProfileBuffer = 2048;

// A UNC or device path names no folder of this machine's drives; folding it into one would
// delete files in a folder that the installation never used.
bool NamesAFolder(const std::string& value) {
  return !value.empty() && value.size() < kProfileBuffer &&
         std::none_of(value.begin(), value.end(),
                      [](char c) { return static_cast<unsigned char>(c) < 0x20; }) &&
         !win::GetFullPathName(value).empty();
}

// The copy of the program that removes the product is the one in its installation folder: a
// copy elsewhere (a folder moved away, with its settings) names a folder that is no longer the
// product's, where files of the same names are the user's own.
bool RunsFromFolder(const std::string& folder) {
  const auto here = win::ToHost(win::ExtractFileDir(win::GetModuleFileName()));
  const auto there = win::ToHost(folder);
  return here && there && win::SameObject(*here, *there);
}

void ForceDelete(const std::string& path, win::Disposal disposal = win::Disposal::Delete) {
  win::SetFileAttributes(path, 0);
  win::DeleteFile(path, disposal);
}

// The folder and the pattern are glued as they stand: the folder text carries its own
// separator.
void DeleteMatching(const std::string& folder, const std::string& pattern) {
  win::FileSearch search(folder + pattern, kProductFiles);
  for (win::TSearchRec found; search.Next(found);) {
    ForceDelete(folder + found.Name);
  }
}

}  // namespace

namespace engine {

std::variant<std::string, Outcome> InstallationToRemove(JobView& view) {
  const std::string runningFolder = win::ExtractFileDir(win::GetModuleFileName());
  const std::string settingsPath = runningFolder + "\\" + product::SettingsFile;
  std::string installFolder;
  std::string why;
  if (win::FileExists(settingsPath)) {
    win::TIniFile settings(settingsPath);
    installFolder = settings.ReadString("Options", "Install", "");
    if (installFolder.empty()) {
      why = "no [Options] Install in " + settingsPath;
    } else if (!NamesAFolder(installFolder)) {
      why = "[Options] Install in " + settingsPath + " names no folder of this machine";
    }
  } else {
    why = "no file " + settingsPath;
  }
  if (!why.empty()) {
    view.RemovalFailed();
    win::ShowMessageBox(win::MsgId::SettingsUnreadable, "Can't read configuration data.", why);
    return Outcome::SettingsUnreadable;
  }
  if (!RunsFromFolder(installFolder)) {
    view.RemovalFailed();
    win::ShowMessageBox(win::MsgId::InstalledElsewhere,
                        "The settings of this program name the installation folder " +
                            installFolder + ", but the program runs from " + runningFolder +
                            ". Start the setup program in " + installFolder +
                            " to remove the product.");
    return Outcome::InstalledElsewhere;
  }
  return installFolder;
}

Outcome RemoveInstallation(JobView& view, const std::string& installFolder,
                           const std::string& GroupFolder) {
  return RunJob("removal", view, [&](win::Journal& journal) {
    // Read before anything goes: the pattern below takes the record along.
    const PlacedFiles placed = PlacedFiles::Read(installFolder);

    DeleteMatching(installFolder, product::RemovedPattern);
    for (const char* name : product::RemovedFiles) {
      ForceDelete(installFolder + name);
    }
    // Nothing of the product stays: its video and this program by name, then what the record
    // lists in the runtime and manual folders (the runtime that this copy of the program loaded
    // came with the installation) and the folders it made there. A file that the user changed
    // since goes to the trash; the user's own files and folders stay.
    for (const char* name : product::AlsoRemovedFiles) {
      if (const auto host = win::ToHost(installFolder + name);
          host && win::FileExists(installFolder + name)) {
        // Without a record these go by name, as the fixed list's files do.
        ForceDelete(installFolder + name,
                    placed.found() ? placed.DisposalOf(*host) : win::Disposal::Delete);
      }
    }
    if (!placed.found()) {
      win::LogStep("No record of what the installation placed in " + installFolder +
                   product::PlacedFilesRecord + ": its runtime folder stays");
    }
    for (const auto& file : placed.InnerFiles()) {
      win::RemoveEntry(file, placed.DisposalOf(file));
    }
    for (const auto& folder : placed.Folders()) {
      win::RemoveFolder(folder);
    }
    win::RemoveDirectory(installFolder);

    // A group that is a link leads into someone else's folder: it is not emptied.
    if (!win::IsSymbolicLink(GroupFolder)) {
      DeleteMatching(GroupFolder, "*.*");
    }
    win::RemoveDirectory(GroupFolder);

    // The shortcuts' entries in the desktop's menu go with them, and nothing else of its menus.
    RemoveMenuEntries();

    UnregisterUninstaller();

    // Done: the files go for good now, before the user is told.
    journal.Commit();
    win::ShowMessageBox(win::MsgId::Removed, " OK ");
    view.RemovalCompleted();
    return Outcome::Done;
  });
}

Outcome UninstallFiles(JobView& view, const std::string& GroupFolder) {
  const auto found = InstallationToRemove(view);
  if (const Outcome* refused = std::get_if<Outcome>(&found)) {
    return *refused;
  }
  return RemoveInstallation(view, std::get<std::string>(found), GroupFolder);
}

}  // namespace engine
