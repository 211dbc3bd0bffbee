#include "wizard/widgets.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRadioButton>
#include <QStyleFactory>
#include <QToolButton>
#include <QVBoxLayout>

#include "pages/texts.h"
#include "platform/codepage.h"
#include "wizard/folder_dialog.h"

namespace {

QString ToQString(const std::string& ansi) {
  return QString::fromStdString(win::AnsiToUtf8(ansi));
}

// A focused Windows button is pressed by Enter and keypad Enter as by Space; a Qt tool button
// answers Space only.
class PushToolButton : public QToolButton {
 public:
  using QToolButton::QToolButton;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
      click();
      return;
    }
    QToolButton::keyPressEvent(event);
  }
};

// A caption as a screen reader says it: without the mark of its Alt key.
QString Unmarked(const QString& caption) {
  QString plain;
  for (qsizetype i = 0; i < caption.size(); ++i) {
    if (caption[i] == u'&' && i + 1 < caption.size()) {
      ++i;
    }
    plain += caption[i];
  }
  return plain;
}

}  // namespace

TBrowseEdit::TBrowseEdit(QWidget* parent)
    : QWidget(parent), edit_(new QLineEdit(this)), button_(new PushToolButton(this)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(edit_, 1);
  layout->addWidget(button_);
  button_->setText("...");
  button_->setAccessibleName(pages::text::BrowseName);
  button_->setToolTip(pages::text::BrowseName);
  button_->setFocusPolicy(Qt::StrongFocus);
  setFocusProxy(edit_);
  connect(button_, &QToolButton::clicked, this, &TBrowseEdit::Browse);
}

std::string TBrowseEdit::Text() const {
  return win::Utf8ToAnsi(edit_->text().toStdString());
}

void TBrowseEdit::SetText(const std::string& text) {
  edit_->setText(ToQString(text));
}

TFolderDialog* TBrowseEdit::Browse() {
  auto* dialog = new TFolderDialog(Text(), this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  connect(dialog, &QDialog::accepted, this, [this, dialog] {
    SetText(dialog->Folder());
    edit_->setFocus();
  });
  dialog->open();
  return dialog;
}

TRadioGroup::TRadioGroup(const QString& caption, const QStringList& items, QWidget* parent)
    : QGroupBox(caption, parent) {
  auto* layout = new QVBoxLayout(this);
  for (const QString& item : items) {
    auto* button = new QRadioButton(item, this);
    button->setAccessibleName(Unmarked(item));
    layout->addWidget(button);
    buttons_.push_back(button);
    // Only the selected item is a stop for Tab; the others are reached with the arrow keys.
    connect(button, &QRadioButton::toggled, this, [this] {
      for (QRadioButton* each : buttons_) {
        each->setFocusPolicy(each->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
      }
    });
  }
  setAccessibleName(Unmarked(caption));
}

int TRadioGroup::ItemIndex() const {
  for (size_t i = 0; i < buttons_.size(); ++i) {
    if (buttons_[i]->isChecked()) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

void TRadioGroup::SetItemIndex(int index) {
  Item(index)->setChecked(true);
}

TKeyboardCueStyle::TKeyboardCueStyle(QWidget* window)
    : QProxyStyle(QStyleFactory::create(QApplication::style()->name())), window_(window) {
  setParent(window);
  window->setStyle(this);
  for (QWidget* child : window->findChildren<QWidget*>()) {
    child->setStyle(this);
  }
  qApp->installEventFilter(this);
}

int TKeyboardCueStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                                 QStyleHintReturn* returnData) const {
  if (hint == SH_UnderlineShortcut) {
    return shown_ ? 1 : 0;
  }
  return QProxyStyle::styleHint(hint, option, widget, returnData);
}

bool TKeyboardCueStyle::eventFilter(QObject* watched, QEvent* event) {
  // From the first press of Alt in the window on, it shows its letters, as Windows keeps them
  // shown once asked.
  if (!shown_ && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Alt && watched->isWidgetType() &&
      static_cast<QWidget*>(watched)->window() == window_) {
    shown_ = true;
    window_->update();
    for (QWidget* child : window_->findChildren<QWidget*>()) {
      child->update();
    }
  }
  return QProxyStyle::eventFilter(watched, event);
}
