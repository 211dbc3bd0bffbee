// The user's XDG base folders ($XDG_DATA_HOME, $XDG_CONFIG_HOME and their defaults), where
// desktop menus, their entries and icons live.
#pragma once

#include <filesystem>
#include <optional>

namespace desktop {

struct MenuFolders {
  std::filesystem::path dataHome;    // $XDG_DATA_HOME: applications/, desktop-directories/, icons/
  std::filesystem::path configHome;  // $XDG_CONFIG_HOME: menus/applications-merged/
};

// $XDG_DATA_HOME and $XDG_CONFIG_HOME, or ~/.local/share and ~/.config where a variable is
// unset, empty or not an absolute path. None when the user has no home folder to fall back on.
std::optional<MenuFolders> UserMenuFolders();

}  // namespace desktop
