// Every suite runs with a real QApplication on the offscreen platform, so the form and its
// widgets behave as they do for a user, and no box can block: the recorder answers them. The
// menu entries' icons are drawn as the wizard's module draws them.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "desktop/images/qt_icon_painter.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // The code page follows the locale; the suites expect Windows-1252 unless they choose
  // another, and so do the programs they start.
  setenv("LC_ALL", "C.UTF-8", 1);
  QApplication app(argc, argv);
  desktop::QtIconPainter painter;
  desktop::SetIconPainter(&painter);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
