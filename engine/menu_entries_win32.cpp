#include "engine/menu_entries.h"

namespace engine {

void AddMenuEntry(const std::string& /*shortcutName*/, const std::string& /*targetPath*/,
                  const std::string& /*iconPath*/) {}

void RemoveMenuEntries() {}

}  // namespace engine
