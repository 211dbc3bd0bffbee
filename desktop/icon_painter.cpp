#include "desktop/icon_painter.h"

#include <utility>

namespace desktop {

namespace {

IconPainter* current = nullptr;

}  // namespace

IconPainter* SetIconPainter(IconPainter* painter) {
  return std::exchange(current, painter);
}

IconPainter* CurrentIconPainter() {
  return current;
}

}  // namespace desktop
