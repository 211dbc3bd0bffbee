// The temporary folder on Windows: Windows has no mkdtemp, so a random name is taken with
// CreateDirectoryW, which refuses a name that stands already.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <stdexcept>

#include "kit/temp_folder.h"

namespace fs = std::filesystem;

namespace kit {

TempFolder::TempFolder(const std::string& stem) {
  const fs::path base = fs::temp_directory_path();
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "-%06x", random() & 0xFFFFFF);
    const fs::path candidate = base / (stem + suffix);
    if (CreateDirectoryW(candidate.c_str(), nullptr)) {
      path_ = candidate;
      return;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) {
      break;
    }
  }
  throw std::runtime_error("cannot create a folder under " + base.string());
}

TempFolder::~TempFolder() {
  std::error_code ec;
  // Windows removes no folder that a process works in: a test that worked in this one leaves it.
  const fs::path current = fs::current_path(ec);
  if (!ec && std::mismatch(path_.begin(), path_.end(), current.begin(), current.end()).first ==
                 path_.end()) {
    fs::current_path(path_.parent_path(), ec);
  }
  for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    if (!it->is_symlink()) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
  }
  fs::remove_all(path_, ec);
}

}  // namespace kit
