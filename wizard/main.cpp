// setup.exe: shows the wizard when the install archive lies beside the program and no other
// setup program works in the same prefix, and always ends with exit code 0. With
// QZR2_SETUP_UNATTENDED set, message boxes are written to standard error and answered at once, for
// scripted runs.
#include <QApplication>
#include <cstdlib>

#include "platform/instance.h"
#include "wizard/application.h"
#include "wizard/form.h"
#include "wizard/handler.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QtMessageBoxService modalBoxes;
  StreamMessageBoxService streamBoxes;
  if (std::getenv("QZR2_SETUP_UNATTENDED")) {
    win::SetMessageBoxService(&streamBoxes);
  } else {
    win::SetMessageBoxService(&modalBoxes);
  }
  RunHandler([] {
    QApplication::setApplicationName(QString::fromLatin1(ApplicationTitle));
    // A second setup program in the same prefix would take back the first one's files when it
    // failed, while the first still reports success.
    win::InstanceLock instance;
    if (!instance.TryAcquire()) {
      win::ShowMessageBox(win::MsgKind::Information, "Setup is already running.");
      return;
    }
    TForm1 form;
    form.FormCreate();
    if (!form.StartFailed) {
      form.show();
      QApplication::exec();
    }
  });
  return 0;
}
