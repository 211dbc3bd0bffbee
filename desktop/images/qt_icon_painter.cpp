#include "desktop/images/qt_icon_painter.h"

#include <QBuffer>
#include <QByteArray>
#include <algorithm>
#include <array>
#include <cstdlib>

#include "desktop/images/icon_reader.h"

namespace desktop {

namespace {

// The fixed sizes that the hicolor theme's index lists; an icon in any other folder is not
// looked up.
constexpr std::array<int, 13> kThemeSizes = {16, 22, 24,  32,  36,  48, 64,
                                             72, 96, 128, 192, 256, 512};

int NearestThemeSize(int size, const std::map<int, QImage>& taken) {
  int best = 0;
  for (const int candidate : kThemeSizes) {
    if (!taken.contains(candidate) &&
        (best == 0 || std::abs(candidate - size) < std::abs(best - size))) {
      best = candidate;
    }
  }
  return best;
}

}  // namespace

std::map<int, std::string> ThemeImages(const std::vector<QImage>& images) {
  // Images of a theme size first, the richest colours winning; the others fill in after.
  std::map<int, QImage> bySize;
  for (const QImage& image : images) {
    const int size = std::max(image.width(), image.height());
    const auto found = std::find(kThemeSizes.begin(), kThemeSizes.end(), size);
    if (found != kThemeSizes.end() && image.width() == image.height() &&
        (!bySize.contains(size) || bySize[size].depth() < image.depth())) {
      bySize[size] = image;
    }
  }
  const std::map<int, QImage> exact = bySize;
  for (const QImage& image : images) {
    const int size = std::max(image.width(), image.height());
    if (exact.contains(size) && image.width() == image.height()) {
      continue;
    }
    if (const int nearest = NearestThemeSize(size, bySize); nearest != 0) {
      bySize[nearest] =
          image.scaled(nearest, nearest, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
  }

  std::map<int, std::string> pngs;
  for (const auto& [size, image] : bySize) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (image.save(&buffer, "PNG")) {
      pngs[size] = std::string(png.constData(), static_cast<std::size_t>(png.size()));
    }
  }
  return pngs;
}

std::map<int, std::string> QtIconPainter::ThemeImages(const std::filesystem::path& file,
                                                      int index) {
  return desktop::ThemeImages(ReadIcon(file, index));
}

}  // namespace desktop
