#include "desktop/icon_theme.h"

#include "desktop/menu_file.h"
#include "platform/changes.h"

namespace desktop {

namespace fs = std::filesystem;

namespace {

fs::path SizeFolder(const fs::path& iconFolder, int size) {
  return iconFolder / (std::to_string(size) + "x" + std::to_string(size)) / "apps";
}

}  // namespace

bool WriteThemeIcon(const fs::path& iconFolder, const std::string& name,
                    const std::map<int, std::string>& images) {
  bool written = false;
  for (const auto& [size, png] : images) {
    const fs::path folder = SizeFolder(iconFolder, size);
    win::MakeFolders(folder);
    written |= WriteMenuFile(folder / (name + ".png"), png);
  }
  return written;
}

void RemoveThemeIcons(const fs::path& iconFolder, const std::string& stem) {
  std::error_code ec;
  for (auto size = fs::directory_iterator(iconFolder, ec); !ec && size != fs::end(size);
       size.increment(ec)) {
    std::error_code inner;
    const fs::path apps = size->path() / "apps";
    for (auto icon = fs::directory_iterator(apps, inner); !inner && icon != fs::end(icon);
         icon.increment(inner)) {
      const std::string file = icon->path().filename().string();
      if (file.starts_with(stem) && file.ends_with(".png")) {
        win::RemoveEntry(icon->path());
      }
    }
  }
}

}  // namespace desktop
