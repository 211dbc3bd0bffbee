// What is kept where no trash can take a file, the same on both systems.
#include <cerrno>
#include <string>

#include "platform/host_file.h"
#include "platform/trash.h"

namespace fs = std::filesystem;

namespace win {

namespace {

// Names tried: "<name>.bak", then ".bak2" up to this.
constexpr int kBackupTries = 100;

}  // namespace

std::optional<fs::path> KeepAsBackup(const fs::path& file, const fs::path& original) {
  for (int attempt = 1; attempt <= kBackupTries; ++attempt) {
    fs::path backup = original;
    backup += attempt == 1 ? std::string(".bak") : ".bak" + std::to_string(attempt);
    if (RenameFileNoReplace(file, backup)) {
      return backup;
    }
    if (errno != EEXIST) {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

}  // namespace win
