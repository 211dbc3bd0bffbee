// Icons of the menu entries as PNG files in the user's hicolor theme, one file a size, where
// desktops look for them: icons/hicolor/<size>x<size>/apps/<name>.png.
#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace desktop {

// Writes the PNG images (icon_painter.h) under `name` in `iconFolder` (the theme's folder), each
// in the folder of its size. False when no image could be written.
bool WriteThemeIcon(const std::filesystem::path& iconFolder, const std::string& name,
                    const std::map<int, std::string>& images);

// Deletes every icon of the theme whose name begins with `stem`.
void RemoveThemeIcons(const std::filesystem::path& iconFolder, const std::string& stem);

}  // namespace desktop
