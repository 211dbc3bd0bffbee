// The entry points of the wizard's module (start.h), the only names it exports: everything else
// of it, the engine's copy included, stays its own.
#include "desktop/images/qt_icon_painter.h"
#include "wizard/start.h"

extern "C" int QzrRunWizard(const wizard::Start* start) {
  return wizard::RunWizard(*start);
}

extern "C" desktop::IconPainter* QzrIconPainter() {
  static desktop::QtIconPainter painter;
  return &painter;
}
