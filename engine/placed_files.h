// What an installation placed in its folder, kept in a record beside the player's settings
// (product::PlacedFilesRecord): each file that it wrote there or in the runtime and manual
// folders, with its size and modification time, and each folder that it made in them. A later
// installation tells by it which files are still the product's own, as it left them, and lets
// those go without a trip to the trash; the removal deletes by it what lies outside its fixed
// list, and leaves the user's own files and folders where they are.
#pragma once

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/host_file.h"

namespace engine {

class PlacedFiles;

// What the installation folder holds before a run, by identity, so that afterwards what the run
// placed can be told from what was there.
class FolderContents {
 public:
  // `folder`: the installation folder as a Windows path.
  static FolderContents Take(const std::string& folder);

 private:
  friend bool WritePlacedFiles(const std::string& folder, const FolderContents& before,
                               const PlacedFiles& earlier);
  std::set<std::pair<std::uint64_t, std::uint64_t>> files_;
  std::set<std::string> folders_;
};

class PlacedFiles {
 public:
  // The record of the installation in `folder` (a Windows path, with or without its final
  // "\"). Empty when there is none or it cannot be read; a line that names anything outside
  // the folder's own files and its runtime and manual folders is passed over.
  static PlacedFiles Read(const std::string& folder);

  // Whether a record was there.
  bool found() const { return found_; }

  // What becomes of an entry that the installation replaces or the removal deletes: a file of
  // the folder (or of its runtime or manual folder) that the record lists and that nobody has
  // changed since goes for good, and so do the settings and the record, whose bytes the new ones
  // carry on; anything else of the folder goes to the trash. Entries elsewhere keep their way
  // (Delete).
  win::Disposal DisposalOf(const std::filesystem::path& entry) const;

  // The host paths of the listed files of the runtime and manual folders that still stand as
  // plain files, reached through no link inside the folder (the folder's own files are the
  // removal's fixed list); and of the listed folders that still stand, the deepest first.
  std::vector<std::filesystem::path> InnerFiles() const;
  std::vector<std::filesystem::path> Folders() const;

 private:
  friend bool WritePlacedFiles(const std::string& folder, const FolderContents& before,
                               const PlacedFiles& earlier);
  struct Entry {
    std::string name;  // relative to the folder, as the host spells it ("runtime/lib/x")
    bool isFolder = false;
    std::uintmax_t size = 0;
    std::int64_t mtime = 0;  // nanoseconds
  };

  bool Inside(const std::filesystem::path& entry) const;
  // Whether nothing on the way from the folder to the entry is a link or other than a folder.
  bool Reachable(const std::filesystem::path& host) const;

  std::filesystem::path folder_;
  std::vector<Entry> entries_;
  std::set<std::pair<std::uint64_t, std::uint64_t>> unchanged_;
  bool found_ = false;
};

// Writes the record of the installation now in `folder`: what this run placed there (what was
// not in `before`) and what the `earlier` record listed that still stands unchanged. False when
// it cannot be written.
bool WritePlacedFiles(const std::string& folder, const FolderContents& before,
                      const PlacedFiles& earlier);

}  // namespace engine
