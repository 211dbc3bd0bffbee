// The icons of the menu entries are drawn from the Windows icons that the shortcuts name:
// decoded, brought to the sizes of the icon theme and written as PNG. That takes an image
// library (Qt Gui), which needs the desktop's own graphics and font libraries; so the painter is
// no part of the program's core. The wizard's module brings it (desktop/images/), the command
// line borrows it from there where the machine has those libraries, and without one the
// entries name a standard icon of the theme.
#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace desktop {

class IconPainter {
 public:
  virtual ~IconPainter() = default;
  // The icon at `index` (0 is the first icon group, as the shell counts them) of a program,
  // library or icon file (a host path), as PNG files by their size in the theme. Empty when the
  // file holds no such icon, is damaged, or is not a regular file.
  virtual std::map<int, std::string> ThemeImages(const std::filesystem::path& file, int index) = 0;
};

// Installs a painter (not owned) and returns the one it replaces; null for none.
IconPainter* SetIconPainter(IconPainter* painter);
IconPainter* CurrentIconPainter();

}  // namespace desktop
