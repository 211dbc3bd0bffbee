// Icons of the menu entries as PNG files in the user's hicolor theme, one file a size, where
// desktops look for them: icons/hicolor/<size>x<size>/apps/<name>.png.
#pragma once

#include <QImage>
#include <filesystem>
#include <string>
#include <vector>

namespace desktop {

// Writes the images under `name` in `iconFolder` (the theme's folder), each in the size folder
// of its own size; an image of a size that the theme lists no folder for is scaled to the
// nearest size that the icon lacks. False when no image could be written.
bool WriteThemeIcon(const std::filesystem::path& iconFolder, const std::string& name,
                    const std::vector<QImage>& images);

// Deletes every icon of the theme whose name begins with `stem`.
void RemoveThemeIcons(const std::filesystem::path& iconFolder, const std::string& stem);

}  // namespace desktop
