/*
 * Makes a fresh folder by mkdtemp, which replaces the Xs in place, and removes it in the
 * destructor, ignoring errors so that it never throws.
 */
#include "kit/temp_folder.h"

#include <cstdlib>
#include <stdexcept>

namespace fs = std::filesystem;

namespace kit {

TempFolder::TempFolder(const std::string& stem) {
  std::string pattern = (fs::temp_directory_path() / (stem + "-XXXXXX")).string();
  if (!mkdtemp(pattern.data())) {
    throw std::runtime_error("cannot create a folder under " + fs::temp_directory_path().string());
  }
  path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    if (!it->is_symlink()) {
      // Links are left alone because permissions would change their targets.
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
  }
  fs::remove_all(path_, ec);
}

}  // namespace kit
