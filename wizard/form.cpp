#include "wizard/form.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCloseEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShowEvent>
#include <QToolButton>
#include <algorithm>

#include "pages/texts.h"
#include "platform/codepage.h"
#include "wizard/artwork.h"
#include "wizard/widgets.h"

namespace text = pages::text;

namespace {

QFont FormFont(int points, bool bold = false, bool underline = false) {
  QFont font("MS Sans Serif");
  font.setPointSize(points);
  font.setBold(bold);
  font.setUnderline(underline);
  return font;
}

QLabel* MakeLabel(QWidget* parent, const char* text, int x, int y, const QFont& font) {
  auto* label = new QLabel(QString::fromLatin1(text), parent);
  // A Windows label shows its caption as it stands; Qt would read markup in a caption that
  // looks like it.
  label->setTextFormat(Qt::PlainText);
  label->setFont(font);
  label->move(x, y);
  label->adjustSize();
  return label;
}

// A page's title: underlined, at its top left.
QLabel* MakeTitle(QWidget* parent, const char* text) {
  return MakeLabel(parent, text, 0, 0, FormFont(8, false, true));
}

QFrame* MakePage(QWidget* parent, const char* name, int x, int width) {
  auto* panel = new QFrame(parent);
  panel->setObjectName(name);
  panel->setFrameShape(QFrame::NoFrame);
  panel->setGeometry(x, 96, width, 153);
  return panel;
}

QFrame* MakeBottomLine(QWidget* parent, int x, int y, int width) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  line->setGeometry(x, y, width, 2);
  return line;
}

QString FromAnsi(const std::string& ansi) {
  return QString::fromStdString(win::AnsiToUtf8(ansi));
}

// The caption with its Alt key marked, as a button or a label shows it.
QString Marked(const char* caption) {
  return QString::fromStdString(text::Mnemonic(caption));
}

void ShowCaption(QLabel* label, const pages::Control& control) {
  const QString caption = QString::fromStdString(control.caption);
  if (label->text() != caption) {
    label->setText(caption);
    label->adjustSize();
  }
  label->setVisible(control.visible);
}

void ShowButton(QPushButton* button, const pages::Control& control) {
  button->setText(Marked(control.caption.c_str()));
  button->setVisible(control.visible);
  button->setEnabled(control.enabled);
}

// The window is the wizard's dialog to a screen reader; a plain widget would be a filler.
QAccessibleInterface* AccessibleForm(const QString& key, QObject* object) {
  if (key == QLatin1String("TForm1") && object->isWidgetType()) {
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Dialog);
  }
  return nullptr;
}

}  // namespace

TForm1::TForm1(engine::Session& session, QWidget* parent)
    : QWidget(parent), pages_(session, *this) {
  static const bool accessibleForm = (QAccessible::installFactory(AccessibleForm), true);
  (void)accessibleForm;
  BuildForm();
  NameForScreenReaders();
  new TKeyboardCueStyle(this);
  pages_.Present();
}

TForm1::~TForm1() = default;

void TForm1::BuildForm() {
  setWindowIcon(QIcon(DrawEmblem()));
  setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setFixedSize(503, 297);
  setFont(FormFont(8));

  Image1 = new QLabel(this);
  Image1->setPixmap(DrawBanner());
  Image1->setGeometry(72, 0, 247, 67);
  Image2 = new QLabel(this);
  Image2->setPixmap(DrawEmblem());
  Image2->setGeometry(0, 0, 64, 64);
  Label2 = MakeLabel(this, text::Version.data(), 400, 48, FormFont(10, true));
  Label22 = MakeLabel(this, text::Date, 392, 64, FormFont(10, true));
  Bevel1 = MakeBottomLine(this, 8, 80, 481);

  Panel1 = MakePage(this, "Panel1", 8, 481);
  Memo1 = new QPlainTextEdit(Panel1);
  Memo1->setGeometry(0, 8, 481, 137);
  Memo1->setReadOnly(true);
  Memo1->setFocusPolicy(Qt::NoFocus);
  Memo1->setPlainText(QString::fromLatin1(text::Welcome.data()));
  {
    QPalette menu = Memo1->palette();
    menu.setColor(QPalette::Base, palette().color(QPalette::Window));
    Memo1->setPalette(menu);
  }

  Panel2 = MakePage(this, "Panel2", 8, 489);
  WhatDo = new TRadioGroup(Marked(text::WhatDo), {Marked(text::Install), Marked(text::Uninstall)},
                           Panel2);
  WhatDo->setGeometry(8, 8, 465, 105);

  Panel3 = MakePage(this, "Panel3", 8, 481);
  Label3 = MakeTitle(Panel3, text::InstallTitle);
  Label4 = MakeLabel(Panel3, text::Mnemonic(text::LicenceLabel).c_str(), 96, 0, FormFont(8));
  Memo2 = new QPlainTextEdit(Panel3);
  Memo2->setGeometry(96, 16, 385, 137);
  Memo2->setReadOnly(true);
  Memo2->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo2->setPlainText(QString::fromLatin1(text::LicenceAgreement));
  // A read-only text of a Windows dialog passes Tab and Enter on to the dialog.
  Memo2->setTabChangesFocus(true);
  Label4->setBuddy(Memo2);

  Panel4 = MakePage(this, "Panel4", 8, 481);
  Label5 = MakeTitle(Panel4, text::InstallTitle);
  Label6 = MakeLabel(Panel4, text::Mnemonic(text::DestinationLabel).c_str(), 136, 24, FormFont(8));
  DPath = new TBrowseEdit(Panel4);
  DPath->setGeometry(136, 40, 289, 21);
  Label6->setBuddy(DPath->Edit());

  Panel5 = MakePage(this, "Panel5", 8, 481);
  Label7 = MakeTitle(Panel5, text::InstallTitle);
  Label8 = MakeLabel(Panel5, text::Ready, 168, 32, FormFont(8));
  Label9 = MakeLabel(Panel5, text::ReadyDestination, 168, 48, FormFont(8));
  dd = new QLabel(Panel5);
  // The destination as the user typed it, markup and ampersands included.
  dd->setTextFormat(Qt::PlainText);
  dd->setFont(FormFont(8, true));
  dd->setGeometry(168, 64, 313, 25);
  Label10 = MakeLabel(Panel5, text::Previous1, 168, 96, FormFont(8));
  Label11 = MakeLabel(Panel5, text::Previous2, 168, 112, FormFont(8));
  Label12 = MakeLabel(Panel5, text::Previous3, 168, 128, FormFont(8));

  Panel6 = MakePage(this, "Panel6", 0, 489);
  Label13 = MakeTitle(Panel6, text::InstallTitle);
  L_I1 = MakeLabel(Panel6, "", 208, 32, FormFont(12, true));
  PB = new QProgressBar(Panel6);
  PB->setGeometry(88, 56, 377, 16);
  PB->setRange(0, 100);
  PB->setTextVisible(false);
  L_I2 = MakeLabel(Panel6, "", 208, 88, FormFont(12, true));

  Panel7 = MakePage(this, "Panel7", 8, 481);
  Label14 = MakeTitle(Panel7, text::UninstallTitle);
  Label15 = MakeLabel(Panel7, text::LastChance1, 192, 48, FormFont(10, true));
  Label16 = MakeLabel(Panel7, text::LastChance2, 208, 64, FormFont(10, true));

  Panel8 = MakePage(this, "Panel8", 8, 481);
  Label17 = MakeTitle(Panel8, text::UninstallTitle);
  L_I3 = MakeLabel(Panel8, "", 192, 56, FormFont(12, true));

  Bevel2 = MakeBottomLine(this, 0, 248, 497);
  Button1 = new QPushButton(this);
  Button1->setGeometry(336, 264, 75, 25);
  Button1->setDefault(true);
  Button2 = new QPushButton(this);
  Button2->setGeometry(416, 264, 75, 25);
  // Enter and keypad Enter press a focused button on Windows, as Space does; Qt lets them
  // through only to a dialog's buttons unless asked.
  Button1->setAutoDefault(true);
  Button2->setAutoDefault(true);
  connect(Button1, &QPushButton::clicked, this, &TForm1::NextPressed);
  connect(Button2, &QPushButton::clicked, this, &TForm1::ExitPressed);
  for (int item = 0; item < 2; ++item) {
    connect(WhatDo->Item(item), &QRadioButton::toggled, this, [this, item](bool checked) {
      if (checked) {
        pages_.Choose(static_cast<pages::Job>(item));
      }
    });
  }
  connect(DPath->Edit(), &QLineEdit::textChanged, this,
          [this] { pages_.DestinationTyped(DPath->Text()); });

  // Centre of the desktop.
  if (const QScreen* screen = this->screen()) {
    move(screen->availableGeometry().center() - rect().center());
  }
}

void TForm1::NameForScreenReaders() {
  // Captions name buttons, radio buttons, the group and labels; a label names the control it
  // is the buddy of. These show no caption of their own.
  Image1->setAccessibleName(text::BannerName);
  Image2->setAccessibleName(text::EmblemName.data());
  Memo1->setAccessibleName(text::WelcomeName);
  Memo2->setAccessibleName(text::LicenceLabel);
  DPath->Edit()->setAccessibleName(text::DestinationLabel);
  // The Ready page's destination is heard as the folder it names, after the label that says
  // what it is.
  dd->setAccessibleDescription(text::ReadyDestination);
  PB->setAccessibleName(text::ProgressName);
}

void TForm1::Show(const pages::Screen& screen) {
  setWindowTitle(QString::fromStdString(screen.caption));
  QFrame* const panels[] = {Panel1, Panel2, Panel3, Panel4, Panel5, Panel6, Panel7, Panel8};
  // The page that goes first, so that the focus it held moves on past the buttons, not into
  // the page that comes.
  for (int page = 1; page <= 8; ++page) {
    if (page != static_cast<int>(screen.page)) {
      panels[page - 1]->hide();
    }
  }
  panels[static_cast<int>(screen.page) - 1]->show();
  if (WhatDo->ItemIndex() != static_cast<int>(screen.WhatDo)) {
    WhatDo->SetItemIndex(static_cast<int>(screen.WhatDo));
  }
  const QString destination = FromAnsi(screen.dd);
  if (dd->text() != destination) {
    dd->setText(destination);
  }
  ShowButton(Button1, screen.Button1);
  ShowButton(Button2, screen.Button2);
  ShowCaption(L_I1, screen.L_I1);
  ShowCaption(L_I2, screen.L_I2);
  ShowCaption(L_I3, screen.L_I3);
  PB->setVisible(screen.PB.visible);
  PB->setMaximum(screen.PB.maximum);
  PB->setValue(std::min(screen.PB.position, screen.PB.maximum));
}

void TForm1::ShowDestination(const std::string& destination) {
  if (DPath->Text() != destination) {
    DPath->SetText(destination);
  }
}

void TForm1::PaintNow() {
  repaint();
}

void TForm1::CloseWindow() {
  close();
}

void TForm1::NextPressed() {
  pages_.Next();
  SettleFocus();
}

void TForm1::ExitPressed() {
  pages_.Exit();
  SettleFocus();
}

void TForm1::SettleFocus() {
  const QWidget* current = focusWidget();
  if (current && current->isVisibleTo(this) && current->isEnabled()) {
    return;
  }
  // Windows hands the focus on to the next control in the tab order that can hold it, so a
  // hidden or disabled button never keeps it; with none left, nothing holds it.
  for (QWidget* next = nextInFocusChain(); next != this; next = next->nextInFocusChain()) {
    if (next->isVisibleTo(this) && next->isEnabled() && (next->focusPolicy() & Qt::TabFocus) &&
        !next->focusProxy()) {
      next->setFocus(Qt::TabFocusReason);
      return;
    }
  }
  if (QWidget* stale = focusWidget()) {
    stale->clearFocus();
  }
}

void TForm1::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  SettleFocus();
}

void TForm1::keyPressEvent(QKeyEvent* event) {
  // As in a Windows dialog: Enter that no control took presses the default button, Esc presses
  // "Exit". A focused button takes Enter itself.
  const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
  if (modifiers == Qt::NoModifier) {
    switch (event->key()) {
      case Qt::Key_Return:
      case Qt::Key_Enter:
        NextPressed();
        return;
      case Qt::Key_Escape:
        ExitPressed();
        return;
      default:
        break;
    }
  }
  QWidget::keyPressEvent(event);
}

void TForm1::closeEvent(QCloseEvent* event) {
  if (!pages_.Close()) {
    event->ignore();
    return;
  }
  event->accept();
}
