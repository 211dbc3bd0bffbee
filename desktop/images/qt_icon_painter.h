// The painter of the menu entries' icons (desktop/icon_painter.h) over Qt Gui: the icon's
// images read from the program or icon file, those of the theme's sizes taken as they are, the
// others scaled to the nearest size still missing, each written as PNG. Built into the
// wizard's module, with Qt Gui, and never into the program's core.
#pragma once

#include <QImage>
#include <map>
#include <string>
#include <vector>

#include "desktop/icon_painter.h"

namespace desktop {

// The images as PNG files by their size in the theme: an image of a size that the theme lists
// as it is (the richest colours winning), any other scaled to the nearest listed size that the
// icon lacks.
std::map<int, std::string> ThemeImages(const std::vector<QImage>& images);

class QtIconPainter : public IconPainter {
 public:
  std::map<int, std::string> ThemeImages(const std::filesystem::path& file, int index) override;
};

}  // namespace desktop
