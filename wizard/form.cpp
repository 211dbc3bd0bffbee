#include "wizard/form.h"

#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>

#include "platform/codepage.h"
#include "product/product.h"
#include "wizard/artwork.h"
#include "wizard/widgets.h"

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

}  // namespace

TForm1::TForm1(engine::Session& session, QWidget* parent) : QWidget(parent), session_(session) {
  BuildForm();
  Panel1->show();
  for (QFrame* panel : {Panel2, Panel3, Panel4, Panel5, Panel6, Panel7, Panel8}) {
    panel->hide();
  }
}

TForm1::~TForm1() = default;

void TForm1::BuildForm() {
  setWindowTitle("Halvenor Player Setup");
  setWindowIcon(QIcon(DrawEmblem()));
  setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setFixedSize(503, 297);
  setFont(FormFont(8));

  Image1 = new QLabel(this);
  Image1->setPixmap(DrawBanner());
  Image1->setGeometry(72, 0, 247, 67);
  Image1->setAccessibleName(product::Name);
  Image2 = new QLabel(this);
  Image2->setPixmap(DrawEmblem());
  Image2->setGeometry(0, 0, 64, 64);
  Image2->setAccessibleName(QString(product::Name) + " emblem");
  Label2 = MakeLabel(this, (std::string("version ") + product::Version).c_str(), 400, 48,
                     FormFont(10, true));
  Label22 = MakeLabel(this, product::Date, 392, 64, FormFont(10, true));
  Bevel1 = MakeBottomLine(this, 8, 80, 481);

  Panel1 = MakePage(this, "Panel1", 8, 481);
  Memo1 = new QPlainTextEdit(Panel1);
  Memo1->setGeometry(0, 8, 481, 137);
  Memo1->setReadOnly(true);
  Memo1->setFocusPolicy(Qt::NoFocus);
  Memo1->setPlainText(QString("\n"
                              " Welcome to %1 setup program.\n"
                              " With it you can install %1 on this computer, or uninstall it.\n"
                              " Please go to the next pages follow the instructions.")
                          .arg(product::Name));
  {
    QPalette menu = Memo1->palette();
    menu.setColor(QPalette::Base, palette().color(QPalette::Window));
    Memo1->setPalette(menu);
  }
  Memo1->setAccessibleName("Welcome");

  Panel2 = MakePage(this, "Panel2", 8, 489);
  WhatDo = new TRadioGroup("What now", {"Install", "Uninstall"}, Panel2);
  WhatDo->setGeometry(8, 8, 465, 105);
  WhatDo->SetItemIndex(0);

  Panel3 = MakePage(this, "Panel3", 8, 481);
  Label3 = MakeTitle(Panel3, "Install program...");
  Label4 = MakeLabel(Panel3, "License agreement", 96, 0, FormFont(8));
  Memo2 = new QPlainTextEdit(Panel3);
  Memo2->setGeometry(96, 16, 385, 137);
  Memo2->setReadOnly(true);
  Memo2->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo2->setPlainText(QString::fromLatin1(LicenceAgreement));
  Memo2->setAccessibleName("License agreement");
  Label4->setBuddy(Memo2);

  Panel4 = MakePage(this, "Panel4", 8, 481);
  Label5 = MakeTitle(Panel4, "Install program...");
  Label6 = MakeLabel(Panel4, "Destination directory:", 136, 24, FormFont(8));
  DPath = new TBrowseEdit(Panel4);
  DPath->setGeometry(136, 40, 289, 21);
  DPath->SetText(product::DefaultDestination);
  DPath->Edit()->setAccessibleName(Label6->text());
  Label6->setBuddy(DPath->Edit());

  Panel5 = MakePage(this, "Panel5", 8, 481);
  Label7 = MakeTitle(Panel5, "Install program...");
  Label8 = MakeLabel(Panel5, "Setup is ready for installation.", 168, 32, FormFont(8));
  Label9 = MakeLabel(Panel5, "Destination directory is:", 168, 48, FormFont(8));
  dd = new QLabel(Panel5);
  // The destination as the user typed it, markup and ampersands included.
  dd->setTextFormat(Qt::PlainText);
  dd->setFont(FormFont(8, true));
  dd->setGeometry(168, 64, 313, 25);
  dd->setAccessibleName(Label9->text());
  Label10 = MakeLabel(Panel5, "If you have already previous vesion you can", 168, 96, FormFont(8));
  Label11 = MakeLabel(Panel5, "uninstall it or not.", 168, 112, FormFont(8));
  Label12 = MakeLabel(Panel5, "QZR II not used any resources form previous version.", 168, 128,
                      FormFont(8));

  Panel6 = MakePage(this, "Panel6", 0, 489);
  Label13 = MakeTitle(Panel6, "Install program...");
  L_I1 = MakeLabel(Panel6, "Coping files...", 208, 32, FormFont(12, true));
  PB = new QProgressBar(Panel6);
  PB->setGeometry(88, 56, 377, 16);
  PB->setRange(0, 100);
  PB->setValue(0);
  PB->setTextVisible(false);
  PB->setAccessibleName("Progress");
  L_I2 = MakeLabel(Panel6, "PLEASE WAIT", 208, 88, FormFont(12, true));

  Panel7 = MakePage(this, "Panel7", 8, 481);
  Label14 = MakeTitle(Panel7, "Uninstall program...");
  Label15 = MakeLabel(Panel7, "The last chance to cancel,", 192, 48, FormFont(10, true));
  Label16 = MakeLabel(Panel7, "just push 'Exit' button.", 208, 64, FormFont(10, true));

  Panel8 = MakePage(this, "Panel8", 8, 481);
  Label17 = MakeTitle(Panel8, "Uninstall program...");
  L_I3 = MakeLabel(Panel8, "Please wait.", 192, 56, FormFont(12, true));

  Bevel2 = MakeBottomLine(this, 0, 248, 497);
  Button1 = new QPushButton("Next >>", this);
  Button1->setGeometry(336, 264, 75, 25);
  Button1->setDefault(true);
  Button2 = new QPushButton("Exit", this);
  Button2->setGeometry(416, 264, 75, 25);
  // Enter and keypad Enter press a focused button on Windows, as Space does; Qt lets them
  // through only to a dialog's buttons unless asked.
  Button1->setAutoDefault(true);
  Button2->setAutoDefault(true);
  connect(Button1, &QPushButton::clicked, this, [this] {
    RunHandler([this] { Button1Click(); });
    // A job that an error cut short is over all the same: "Exit" works again.
    if (!Busy && !Button2->isEnabled()) {
      Button2->setEnabled(true);
      Button2->setFocus();
    }
    SettleFocus();
  });
  connect(Button2, &QPushButton::clicked, this, [this] {
    RunHandler([this] { Button2Click(); });
    SettleFocus();
  });

  // Centre of the desktop.
  if (const QScreen* screen = this->screen()) {
    move(screen->availableGeometry().center() - rect().center());
  }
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

std::string TForm1::DestinationFolder() const {
  return DPath->Text();
}

void TForm1::FormCreate() {
  TempFolder = session_.folders().TempFolder;
  GroupFolder = session_.folders().GroupFolder;
  SetupFolder = session_.SetupFolder();
}

void TForm1::RunHandler(const std::function<void()>& handler) {
  session_.Guard(handler);
}

void TForm1::Button1Click() {
  switch (Step) {
    case 1:
      Panel1->hide();
      Panel2->show();
      Step = 2;
      break;
    case 2:
      // The page stays while the session says "Please install first.".
      if (WhatDo->ItemIndex() == 0) {
        Panel2->hide();
        setWindowTitle(QString("Installing ") + product::Name);
        Panel3->show();
        Step = 3;
      } else if (session_.CheckInstalled()) {
        Panel2->hide();
        setWindowTitle(QString("Uninstalling ") + product::Name);
        Panel7->show();
        Button1->setText("Uninstall");
        Step = 7;
      }
      break;
    case 3:
      Panel3->hide();
      Panel4->show();
      Step = 4;
      break;
    case 4:
      Button1->setText("Install");
      dd->setText(QString::fromStdString(win::AnsiToUtf8(DestinationFolder())));
      Panel4->hide();
      Panel5->show();
      Step = 5;
      break;
    case 5:
      Button1->hide();
      Button2->setEnabled(false);
      Panel6->show();
      Panel5->hide();
      repaint();
      Step = 6;
      RunJob([this] { InstallFiles(); });
      break;
    case 7:
      Button1->hide();
      Button2->setEnabled(false);
      Panel8->show();
      Panel7->hide();
      repaint();
      RunJob([this] { UninstallFiles(); });
      break;
    default:
      break;
  }
}

void TForm1::Button2Click() {
  close();
}

void TForm1::RunJob(const std::function<void()>& job) {
  struct Guard {
    bool& busy;
    ~Guard() { busy = false; }
  } guard{Busy};
  Busy = true;
  job();
}

void TForm1::CloseWizard() {
  Busy = false;
  close();
}

void TForm1::closeEvent(QCloseEvent* event) {
  // Closing mid-job would empty the working folder under the job's feet.
  if (Busy) {
    event->ignore();
    return;
  }
  RunHandler([this] { FormClose(); });
  event->accept();
}

void TForm1::FormClose() {
  session_.EmptyWorkingFolder();
}
