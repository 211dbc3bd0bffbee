#include "wizard/application.h"

#include <QApplication>

#include "platform/codepage.h"

const char ApplicationTitle[] = "QZR2 Setup";

std::unique_ptr<QMessageBox> MakeMessageBox(win::MsgKind kind, const std::string& text) {
  auto box = std::make_unique<QMessageBox>(QApplication::activeWindow());
  switch (kind) {
    case win::MsgKind::Information:
      box->setIcon(QMessageBox::Information);
      break;
    case win::MsgKind::Error:
      box->setIcon(QMessageBox::Critical);
      break;
    case win::MsgKind::Plain:
      box->setIcon(QMessageBox::NoIcon);
      break;
  }
  box->setWindowTitle(QString::fromLatin1(ApplicationTitle));
  // Messages carry file names and texts from outside: shown as they stand, never as markup.
  box->setTextFormat(Qt::PlainText);
  box->setText(QString::fromStdString(win::AnsiToUtf8(text)));
  box->setStandardButtons(QMessageBox::Ok);
  return box;
}

void QtMessageBoxService::Show(const win::Message& message) {
  MakeMessageBox(message.kind, message.text)->exec();
}
