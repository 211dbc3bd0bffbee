/*
 * Writes and removes the desktop menu entries for the program group's shortcuts in the user's XDG
 * folders, and refreshes the desktop database after each change.
 */
#include "engine/menu_entries.h"

#include <vector>

#include "desktop/menu.h"
#include "platform/paths.h"
#include "platform/xdg_folders.h"
#include "product/product.h"

namespace engine {

void AddMenuEntry(const std::string& shortcutName, const std::string& targetPath,
                  const std::string& iconPath) {
  // Without the user's XDG folders, nothing is written and nothing fails.
  if (const auto folders = win::UserXdgFolders()) {
    desktop::WriteMenuEntry(*folders, product::Name,
                            {shortcutName, shortcutName, targetPath, "",
                             win::ExtractFilePath(targetPath), iconPath, 0});
    desktop::UpdateDesktopDatabase(*folders);
  }
}

void RemoveMenuEntries() {
  if (const auto folders = win::UserXdgFolders()) {
    std::vector<std::string> names;
    names.reserve(product::Shortcuts.size());
    // The product's fixed shortcut list decides which entries go, whatever the group holds now.
    for (const product::Shortcut& shortcut : product::Shortcuts) {
      names.emplace_back(shortcut.name);
    }
    desktop::RemoveMenuEntries(*folders, product::Name, names);
    desktop::UpdateDesktopDatabase(*folders);
  }
}

}  // namespace engine
