// The desktop's own menu entries for the program group's shortcuts. Under Wine a saved link
// would become an entry of the Linux desktop's menus; the links are written natively, so the
// program makes the entries beside them and takes them away with them (desktop/menu.h). On
// Windows the Start menu shows the program group itself, and there is nothing to do
// (menu_entries_win32.cpp).
#pragma once

#include <string>

namespace engine {

// The entry of a shortcut that the program group now holds.
void AddMenuEntry(const std::string& shortcutName, const std::string& targetPath,
                  const std::string& iconPath);
// The entries of the product's shortcuts, and nothing else of the menus.
void RemoveMenuEntries();

}  // namespace engine
