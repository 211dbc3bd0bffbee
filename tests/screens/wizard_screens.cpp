// Takes a picture of every page of the wizard as the X server shows it: the real form walked
// through both paths in a prefix of its own, each page grabbed from the screen once it has been
// painted, the Installing and Removing pages in the middle of their jobs. Also compares two
// folders of such pictures pixel by pixel, to show what a change to the form moved.
//   wizard_screens shoot <folder>
//   wizard_screens compare <before> <after> <differences>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "kit/temp_folder.h"
#include "platform/fault_seam.h"
#include "platform/folders.h"
#include "platform/msgbox.h"
#include "platform/prefix.h"
#include "tests/support/distribution.h"
#include "tests/support/wizard_driver.h"
#include "wizard/folder_dialog.h"
#include "wizard/form.h"
#include "wizard/widgets.h"

namespace fs = std::filesystem;

namespace {

QString g_folder;

// Lets the window system deliver and paint what is pending.
void Settle() {
  for (int i = 0; i < 10; ++i) {
    QApplication::processEvents();
    QThread::msleep(20);
  }
}

// The window as the screen shows it: the pixels of the root window where it lies.
void Snap(QWidget& window, const char* name) {
  Settle();
  const QRect frame = window.frameGeometry();
  const QPixmap shot =
      window.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
  const QString path = g_folder + "/" + name + ".png";
  if (!shot.save(path)) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    std::exit(1);
  }
  std::printf("%s\n", qPrintable(path));
}

void ShowAndWait(QWidget& window) {
  window.show();
  for (int i = 0; i < 200 && !(window.windowHandle() && window.windowHandle()->isExposed()); ++i) {
    QApplication::processEvents();
    QThread::msleep(10);
  }
}

// Runs once, at the first file operation of a job for which `ready` holds: the page is grabbed
// there, in the middle of its job.
std::function<bool()> g_ready;
std::function<void()> g_snap;

int SnapMidJob(win::FileOp /*op*/, win::FilePhase phase) {
  if (phase == win::FilePhase::Job && g_snap && g_ready()) {
    auto snap = std::move(g_snap);
    g_snap = nullptr;
    snap();
  }
  return 0;
}

int Shoot(const QString& folder) {
  g_folder = folder;
  QDir().mkpath(folder);
  kit::TempFolder tmp("qzr-screens");
  win::UsePrefix(tmp.path() / "prefix");
  setenv("XDG_DATA_HOME", (tmp.path() / "xdg").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (tmp.path() / "config").c_str(), 1);
  win::ScopedMessageRecorder boxes;
  const fs::path distribution = tmp.path() / "prefix" / "drive_c" / "dist";
  testenv::MakeDistribution(distribution);
  win::SetFaultHook(SnapMidJob);

  {
    testenv::Wizard wizard = testenv::Start();
    TForm1& form = *wizard;
    ShowAndWait(form);
    const char* pages[] = {"1-welcome", "2-choice", "3-licence", "4-destination"};
    for (const char* page : pages) {
      Snap(form, page);
      if (page == pages[3]) {
        // The folder dialog of the browse button, opened at the destination.
        TFolderDialog* dialog = form.DPath->Browse();
        Settle();
        Snap(*dialog, "4-destination-folders");
        dialog->reject();
      }
      form.Button1->click();
    }
    Snap(form, "5-ready");
    g_ready = [&form] { return form.PB->isVisible() && form.PB->value() >= 7; };
    g_snap = [&form] { Snap(form, "6-installing"); };
    form.Button1->click();
  }
  win::SetModulePath(distribution.parent_path() / "Program Files" / "Halvenor Player II" /
                     "setup.exe");
  {
    testenv::Wizard wizard = testenv::Start();
    TForm1& form = *wizard;
    ShowAndWait(form);
    form.Button1->click();
    form.WhatDo->SetItemIndex(1);
    Snap(form, "2-choice-uninstall");
    form.Button1->click();
    Snap(form, "7-confirm-removal");
    g_ready = [] { return true; };
    g_snap = [&form] { Snap(form, "8-removing"); };
    form.Button1->click();
  }
  win::SetFaultHook(nullptr);
  {
    // Alt's letters, which the window underlines once Alt has been pressed in it.
    win::SetModulePath(distribution / "setup.exe");
    testenv::Wizard wizard = testenv::Start();
    TForm1& form = *wizard;
    ShowAndWait(form);
    for (int page = 1; page < 4; ++page) {
      form.Button1->click();
    }
    QKeyEvent alt(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
    QApplication::sendEvent(form.focusWidget(), &alt);
    Snap(form, "4-destination-alt");
  }
  for (const win::Message& box : boxes.boxes) {
    std::printf("box: %s\n", win::IdName(box.id));
  }
  return 0;
}

// Each picture of `before` against its namesake in `after`: how many pixels differ, and where
// (the differing pixels in red over a faded copy of the picture, in `differences`).
int Compare(const QString& before, const QString& after, const QString& differences) {
  QDir().mkpath(differences);
  int changed = 0;
  for (const QString& name : QDir(before).entryList({"*.png"}, QDir::Files, QDir::Name)) {
    const QImage a = QImage(before + "/" + name).convertToFormat(QImage::Format_RGB32);
    const QImage b = QImage(after + "/" + name).convertToFormat(QImage::Format_RGB32);
    if (b.isNull() || a.size() != b.size()) {
      std::printf("%s: %s\n", qPrintable(name), b.isNull() ? "missing" : "another size");
      ++changed;
      continue;
    }
    QImage marked = a;
    QRect box;
    long count = 0;
    for (int y = 0; y < a.height(); ++y) {
      for (int x = 0; x < a.width(); ++x) {
        const QRgb pixel = a.pixel(x, y);
        if (pixel != b.pixel(x, y)) {
          ++count;
          box |= QRect(x, y, 1, 1);
          marked.setPixel(x, y, qRgb(255, 0, 0));
        } else {
          const int grey = (qGray(pixel) + 3 * 255) / 4;
          marked.setPixel(x, y, qRgb(grey, grey, grey));
        }
      }
    }
    if (count == 0) {
      std::printf("%s: the same\n", qPrintable(name));
      continue;
    }
    ++changed;
    std::printf("%s: %ld pixels differ, within x %d-%d, y %d-%d\n", qPrintable(name), count,
                box.left(), box.right(), box.top(), box.bottom());
    marked.save(differences + "/" + name);
  }
  return changed == 0 ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("LC_ALL", "C.UTF-8", 1);
  QApplication app(argc, argv);
  const QStringList args = QApplication::arguments();
  if (args.size() == 3 && args[1] == "shoot") {
    return Shoot(args[2]);
  }
  if (args.size() == 5 && args[1] == "compare") {
    return Compare(args[2], args[3], args[4]);
  }
  std::fprintf(stderr,
               "usage: wizard_screens shoot <folder>\n"
               "       wizard_screens compare <before> <after> <differences>\n");
  return 1;
}
