// How every file of the desktop menus is written: as a new file renamed over its name, so a
// link there is replaced and never written through.
#pragma once

#include <filesystem>
#include <string_view>

namespace desktop {

// Menu files are made again by the next installation, so they are not flushed to disk before
// the rename: an installation makes a few dozen of them, and each flush would wait for the disk.
bool WriteMenuFile(const std::filesystem::path& target, std::string_view bytes);

}  // namespace desktop
