// Outputs of the builder appear whole or not at all: everything is made in a staging folder
// beside its destination and renamed into place only when it is complete.
#pragma once

#include <filesystem>

namespace mkdist {

class StagingFolder {
 public:
  // A fresh folder beside `destination` (its parent is created if missing).
  explicit StagingFolder(const std::filesystem::path& destination);
  ~StagingFolder();
  StagingFolder(const StagingFolder&) = delete;
  StagingFolder& operator=(const StagingFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // Renames a finished file of the folder onto its destination, replacing what was there.
  void Commit(const std::filesystem::path& staged, const std::filesystem::path& destination);

 private:
  std::filesystem::path path_;
};

}  // namespace mkdist
