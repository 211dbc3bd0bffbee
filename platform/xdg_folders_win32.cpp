// Windows has no XDG folders: its menus, icons and Recycle Bin are the shell's, so a job there
// writes no desktop entries and has none of those places to change.
#include "platform/xdg_folders.h"

namespace win {

std::optional<XdgFolders> UserXdgFolders() {
  return std::nullopt;
}

}  // namespace win
