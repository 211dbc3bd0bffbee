// The images of an icon that a shortcut names: an icon group in the resources of a Windows
// program or library (RT_GROUP_ICON and its RT_ICON entries), or an icon file.
#pragma once

#include <QImage>
#include <filesystem>
#include <vector>

namespace desktop {

// The images of the icon at `index` (0 is the first icon group, as the shell counts them),
// decoded. Empty for a file that holds no such icon, is damaged, or is not a regular file.
std::vector<QImage> ReadIcon(const std::filesystem::path& host, int index);

}  // namespace desktop
