#include "wizard/application.h"

#include <QApplication>

#include "pages/texts.h"
#include "platform/codepage.h"

const char* const ApplicationTitle = pages::text::ApplicationTitle;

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
