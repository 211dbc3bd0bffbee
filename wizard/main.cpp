// setup.exe: shows the wizard when the install archive lies beside the program, and always
// ends with exit code 0.
#include <QApplication>

#include "wizard/application.h"
#include "wizard/form.h"
#include "wizard/handler.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QtMessageBoxService boxes;
  win::SetMessageBoxService(&boxes);
  RunHandler([] {
    QApplication::setApplicationName(QString::fromLatin1(ApplicationTitle));
    TForm1 form;
    form.FormCreate();
    if (!form.StartFailed) {
      form.show();
      QApplication::exec();
    }
  });
  return 0;
}
