#include "archive/event_pump.h"

#include <QCoreApplication>
#include <QThread>

namespace zip {

void PumpEvents() {
  // Without an application (tools, some tests) or off its thread there is nothing to pump.
  QCoreApplication* app = QCoreApplication::instance();
  if (app && app->thread() == QThread::currentThread()) {
    QCoreApplication::processEvents();
  }
}

}  // namespace zip
