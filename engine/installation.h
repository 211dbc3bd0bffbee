// The installation and the removal, knowing nothing of widgets. The session (session.h) makes
// them with its folders and its archive component; the front ends reach them only through it.
#pragma once

#include <string>
#include <variant>

#include "archive/zipbuilder.h"
#include "engine/job_view.h"
#include "platform/journal.h"

namespace engine {

// The folders that the session settles at its start.
struct Folders {
  std::string TempFolder;   // the working folder, with its final "\"
  std::string GroupFolder;  // the program group, with its final "\"
};

class Installation {
 public:
  // The destination's missing parent folders are made too, as an installer's /DIR= makes them;
  // the wizard's destination is made one level deep.
  void MakeParentFolders() { makeParents_ = true; }
  // No program group, shortcuts or menu entries.
  void WithoutIcons() { withIcons_ = false; }

  // The whole job as one transaction (job.h).
  Outcome InstallFiles();
  // The archive component made ready to extract into the working folder, and listed; false
  // when the archive lists no member.
  bool OpenArchive();
  // One payload to its installed file; false after its message.
  bool UnpackFile(const std::string& baseName);
  // One program-group link to a file in the destination folder.
  void CreateShortcut(const std::string& targetFile, const std::string& shortcutName);
  // The player's default settings beside the installed files.
  void WriteDefaultSettings();

 private:
  friend class Session;
  Installation(JobView& view, zip::TZipBuilder& zip, Folders folders, std::string destination)
      : view_(view), Zip(zip), folders_(std::move(folders)), destination_(std::move(destination)) {}

  Outcome Install(win::Journal& journal);

  JobView& view_;
  zip::TZipBuilder& Zip;
  Folders folders_;
  std::string destination_;
  bool makeParents_ = false;
  bool withIcons_ = true;
};

// The removal, run from the copy of the program in the installation folder: the folder that
// the settings beside the program name, when the program runs from there (otherwise the
// refusal has been shown, and its outcome is given); then its removal as one transaction (job.h).
std::variant<std::string, Outcome> InstallationToRemove(JobView& view);
Outcome RemoveInstallation(JobView& view, const std::string& installFolder,
                           const std::string& groupFolder);
// Both, one after the other.
Outcome UninstallFiles(JobView& view, const std::string& groupFolder);

}  // namespace engine
