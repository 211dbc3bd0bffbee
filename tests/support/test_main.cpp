// Every suite runs with a real QApplication on the offscreen platform, so the form and its
// widgets behave as they do for a user, and no box can block: the recorder answers them.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // The code page follows the locale; the suites expect Windows-1252 unless they choose
  // another, and so do the programs they start.
  setenv("LC_ALL", "C.UTF-8", 1);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
