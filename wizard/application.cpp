#include "wizard/application.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>

#include "platform/codepage.h"

const char ApplicationTitle[] = "QZR2 Setup";

void QtMessageBoxService::Show(win::MsgKind kind, const std::string& text) {
  QMessageBox box(QApplication::activeWindow());
  switch (kind) {
    case win::MsgKind::Information:
      box.setIcon(QMessageBox::Information);
      break;
    case win::MsgKind::Error:
      box.setIcon(QMessageBox::Critical);
      break;
    case win::MsgKind::Plain:
      box.setIcon(QMessageBox::NoIcon);
      break;
  }
  box.setWindowTitle(QString::fromLatin1(ApplicationTitle));
  box.setText(QString::fromStdString(win::AnsiToUtf8(text)));
  box.setStandardButtons(QMessageBox::Ok);
  box.exec();
}

void StreamMessageBoxService::Show(win::MsgKind kind, const std::string& text) {
  const char* label = kind == win::MsgKind::Error         ? "error"
                      : kind == win::MsgKind::Information ? "information"
                                                          : "message";
  std::fprintf(stderr, "%s: %s: %s\n", ApplicationTitle, label, win::AnsiToUtf8(text).c_str());
}
