#include "wizard/widgets.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/codepage.h"
#include "platform/paths.h"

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

}  // namespace

TBrowseEdit::TBrowseEdit(QWidget* parent)
    : QWidget(parent), edit_(new QLineEdit(this)), button_(new PushToolButton(this)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(edit_, 1);
  layout->addWidget(button_);
  button_->setText("...");
  button_->setAccessibleName("Browse for folder");
  button_->setToolTip("Browse for folder");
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

void TBrowseEdit::Browse() {
  // Start where the typed folder is, when it exists on this machine.
  QString start;
  if (auto host = win::ToHost(Text())) {
    start = QString::fromStdString(host->string());
  }
  const QString chosen = QFileDialog::getExistingDirectory(this, "Browse for folder", start);
  if (!chosen.isEmpty()) {
    SetText(win::FromHost(std::filesystem::path(chosen.toStdString())));
  }
}

TRadioGroup::TRadioGroup(const QString& caption, const QStringList& items, QWidget* parent)
    : QGroupBox(caption, parent) {
  auto* layout = new QVBoxLayout(this);
  for (const QString& item : items) {
    auto* button = new QRadioButton(item, this);
    button->setAccessibleName(item);
    layout->addWidget(button);
    buttons_.push_back(button);
  }
  setAccessibleName(caption);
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
