// The wizard with the keyboard alone and through a screen reader's eyes, as a new user meets it:
// keys go where the focus is, as the window system sends them, and what a screen reader hears
// is what Qt's accessibility interfaces report.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/fault_seam.h"
#include "platform/folders.h"
#include "platform/msgbox.h"
#include "tests/support/distribution.h"
#include "tests/support/test_env.h"
#include "tests/support/wizard_driver.h"
#include "wizard/form.h"
#include "wizard/widgets.h"

namespace fs = std::filesystem;
using win::MsgId;

namespace {

class KeyboardTest : public testenv::PrefixTest {
 protected:
  void SetUp() override {
    PrefixTest::SetUp();
    testenv::MakeDistribution(driveC() / "dist");
  }

  // The wizard on the screen, active, as the user finds it.
  testenv::Wizard Shown() {
    testenv::Wizard wizard = testenv::Start();
    wizard->show();
    QApplication::setActiveWindow(wizard.form.get());
    EXPECT_TRUE(QTest::qWaitForWindowActive(wizard.form.get()));
    return wizard;
  }

  // A key pressed and released where the focus is. Alt's letters are shortcuts, which press
  // their button with a short animation: the key is given time to act.
  static void Key(TForm1& form, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* target = QApplication::focusWidget();
    QTest::keyClick(target ? target : &form, key, modifiers);
    if (modifiers & Qt::AltModifier) {
      QTest::qWait(250);
    }
  }
  static void Type(const QString& text) { QTest::keyClicks(QApplication::focusWidget(), text); }

  // Where Tab takes the focus from "Next >>", round the page and back.
  static std::vector<QWidget*> TabRound(TForm1& form) {
    form.Button1->setFocus(Qt::TabFocusReason);
    std::vector<QWidget*> round;
    for (int i = 0; i < 8; ++i) {
      Key(form, Qt::Key_Tab);
      round.push_back(QApplication::focusWidget());
      if (round.back() == form.Button1) {
        break;
      }
    }
    return round;
  }

  win::ScopedMessageRecorder boxes;
};

// Enter moves on from whatever control has the focus, text fields and radio buttons included;
// Tab goes round each page as it reads, and the arrow keys choose in the radio group.
TEST_F(KeyboardTest, TheInstallPathWithTheKeyboardAlone) {
  testenv::Wizard wizard = Shown();
  TForm1& form = *wizard;
  EXPECT_EQ(QApplication::focusWidget(), form.Button1);
  EXPECT_EQ(TabRound(form), (std::vector<QWidget*>{form.Button2, form.Button1}));
  Key(form, Qt::Key_Return);
  ASSERT_EQ(form.Step, 2);

  // The group is one stop, at its selected item.
  const std::vector<QWidget*> choice = TabRound(form);
  EXPECT_EQ(choice, (std::vector<QWidget*>{form.Button2, form.WhatDo->Item(0), form.Button1}));
  form.WhatDo->Item(0)->setFocus(Qt::TabFocusReason);
  Key(form, Qt::Key_Down);
  EXPECT_EQ(form.WhatDo->ItemIndex(), 1);
  Key(form, Qt::Key_Up);
  EXPECT_EQ(form.WhatDo->ItemIndex(), 0);
  EXPECT_EQ(QApplication::focusWidget(), form.WhatDo->Item(0));
  Key(form, Qt::Key_Return);
  ASSERT_EQ(form.Step, 3);

  EXPECT_EQ(TabRound(form), (std::vector<QWidget*>{form.Button2, form.Memo2, form.Button1}));
  form.Memo2->setFocus(Qt::TabFocusReason);
  Key(form, Qt::Key_Enter, Qt::KeypadModifier);
  ASSERT_EQ(form.Step, 4);

  EXPECT_EQ(TabRound(form), (std::vector<QWidget*>{form.Button2, form.DPath->Edit(),
                                                   form.DPath->BrowseButton(), form.Button1}));
  Key(form, Qt::Key_D, Qt::AltModifier);
  ASSERT_EQ(QApplication::focusWidget(), form.DPath->Edit());
  QTest::keyClick(form.DPath->Edit(), Qt::Key_A, Qt::ControlModifier);
  Type("C:\\Halvenor");
  Key(form, Qt::Key_Return);
  ASSERT_EQ(form.Step, 5);
  EXPECT_EQ(form.dd->text(), "C:\\Halvenor");
  EXPECT_EQ(QApplication::focusWidget(), form.Button1);

  EXPECT_EQ(TabRound(form), (std::vector<QWidget*>{form.Button2, form.Button1}));
  Key(form, Qt::Key_Return);
  EXPECT_EQ(boxes.ids(), (testenv::Ids{MsgId::Installed}));
  EXPECT_TRUE(fs::exists(driveC() / "Halvenor" / "qzr2.exe"));
  EXPECT_FALSE(form.isVisible());
}

// The removal from the installed copy, by keys: to the Uninstall item and on, as the pages read.
TEST_F(KeyboardTest, TheUninstallPathWithTheKeyboardAlone) {
  testenv::Install("C:\\Halvenor").End();
  ASSERT_EQ(boxes.ids(), (testenv::Ids{MsgId::Installed}));
  boxes.boxes.clear();
  win::SetModulePath(driveC() / "Halvenor" / "setup.exe");

  testenv::Wizard wizard = Shown();
  TForm1& form = *wizard;
  Key(form, Qt::Key_Return);
  ASSERT_EQ(form.Step, 2);
  Key(form, Qt::Key_Tab);
  Key(form, Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), form.WhatDo->Item(0));
  Key(form, Qt::Key_Down);
  EXPECT_EQ(QApplication::focusWidget(), form.WhatDo->Item(1));
  Key(form, Qt::Key_Return);
  ASSERT_EQ(form.Step, 7);
  EXPECT_EQ(TabRound(form), (std::vector<QWidget*>{form.Button2, form.Button1}));
  Key(form, Qt::Key_Return);
  EXPECT_EQ(boxes.ids(), (testenv::Ids{MsgId::Removed}));
  EXPECT_FALSE(fs::exists(driveC() / "Halvenor" / "qzr2.exe"));
  EXPECT_FALSE(form.isVisible());
}

// Alt with a caption's letter presses the button or goes to the control that the label names;
// a hidden page's letters do nothing.
TEST_F(KeyboardTest, AltAndTheCaptionsLettersWithoutChangingTheCaptions) {
  testenv::Wizard wizard = Shown();
  TForm1& form = *wizard;
  // Until Alt is pressed the captions read as they always have; then the letters show.
  EXPECT_EQ(form.style()->styleHint(QStyle::SH_UnderlineShortcut, nullptr, form.Button1), 0);
  Key(form, Qt::Key_N, Qt::AltModifier);
  ASSERT_EQ(form.Step, 2);
  EXPECT_EQ(form.Button1->style()->styleHint(QStyle::SH_UnderlineShortcut, nullptr, form.Button1),
            1);
  EXPECT_EQ(form.Label6->style(), form.Button1->style());

  Key(form, Qt::Key_U, Qt::AltModifier);
  EXPECT_EQ(form.WhatDo->ItemIndex(), 1);
  EXPECT_EQ(form.Step, 2);
  Key(form, Qt::Key_I, Qt::AltModifier);
  EXPECT_EQ(form.WhatDo->ItemIndex(), 0);
  Key(form, Qt::Key_N, Qt::AltModifier);
  ASSERT_EQ(form.Step, 3);
  Key(form, Qt::Key_L, Qt::AltModifier);
  EXPECT_EQ(QApplication::focusWidget(), form.Memo2);
  // The Choice page is gone: its Install letter is not the Ready page's yet.
  Key(form, Qt::Key_I, Qt::AltModifier);
  EXPECT_EQ(form.Step, 3);
  EXPECT_EQ(form.WhatDo->ItemIndex(), 0);
  Key(form, Qt::Key_X, Qt::AltModifier);
  EXPECT_FALSE(form.isVisible());
  EXPECT_TRUE(boxes.boxes.empty());
}

// Esc is "Exit" from any control, and only while "Exit" may be pressed: not while a job runs.
// Pressed once, at the job's first change on disk, where the window would have the key: its
// focused control, or the window itself when no control has the focus.
bool g_escapePressed = false;
bool g_escapeClosed = false;
int PressEscapeDuringJob(win::FileOp /*op*/, win::FilePhase /*phase*/) {
  if (!g_escapePressed) {
    g_escapePressed = true;
    QWidget* window = QApplication::activeWindow();
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : window, Qt::Key_Escape);
    g_escapeClosed = !window->isVisible();
  }
  return 0;
}

TEST_F(KeyboardTest, EscapeLeavesFromAnyControlWhileExitIsThere) {
  {
    testenv::Wizard wizard = Shown();
    TForm1& form = *wizard;
    for (int i = 0; i < 3; ++i) {
      Key(form, Qt::Key_Return);
    }
    form.DPath->Edit()->setFocus(Qt::TabFocusReason);
    Key(form, Qt::Key_Escape);
    EXPECT_FALSE(form.isVisible());
  }
  testenv::Wizard wizard = Shown();
  TForm1& form = *wizard;
  for (int i = 0; i < 3; ++i) {
    Key(form, Qt::Key_Return);
  }
  form.DPath->SetText("C:\\Missing\\Halvenor");
  Key(form, Qt::Key_Return);
  ASSERT_EQ(form.Step, 5);
  win::SetFaultHook(PressEscapeDuringJob);
  Key(form, Qt::Key_Return);
  win::SetFaultHook(nullptr);
  EXPECT_TRUE(g_escapePressed);
  EXPECT_FALSE(g_escapeClosed);
  EXPECT_EQ(boxes.ids(), (testenv::Ids{MsgId::DestinationNotMade}));
  EXPECT_TRUE(form.isVisible());
  // The job is over: Esc leaves.
  Key(form, Qt::Key_Escape);
  EXPECT_FALSE(form.isVisible());
}

// What a screen reader says of the window and of each control on each page.
QString Heard(QWidget* widget, QAccessible::Text what = QAccessible::Name) {
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
  return accessible ? accessible->text(what) : QString();
}

TEST_F(KeyboardTest, AScreenReaderHearsEveryControlByWhatItShows) {
  testenv::Wizard wizard = Shown();
  TForm1& form = *wizard;
  QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&form);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->role(), QAccessible::Dialog);
  EXPECT_EQ(window->text(QAccessible::Name), "Halvenor Player Setup");

  for (int page = 1; page <= 5; ++page) {
    SCOPED_TRACE(page);
    std::vector<std::string> names;
    for (QWidget* control : form.findChildren<QWidget*>()) {
      const bool isControl =
          qobject_cast<QLabel*>(control) || qobject_cast<QAbstractButton*>(control) ||
          qobject_cast<QLineEdit*>(control) || qobject_cast<QPlainTextEdit*>(control) ||
          qobject_cast<QProgressBar*>(control) || control == form.WhatDo;
      if (!isControl || !control->isVisible() ||
          (qobject_cast<QLabel*>(control) && static_cast<QLabel*>(control)->text().isEmpty() &&
           static_cast<QLabel*>(control)->pixmap().isNull())) {
        continue;
      }
      const QString name = Heard(control);
      EXPECT_FALSE(name.isEmpty()) << control->metaObject()->className();
      EXPECT_FALSE(name.contains('&') && !name.contains("&&")) << name.toStdString();
      names.push_back(name.toStdString());
    }
    if (page == 5) {
      // The Ready page says what the destination is, then the folder itself.
      EXPECT_EQ(std::count(names.begin(), names.end(), "Destination directory is:"), 1);
      EXPECT_EQ(Heard(form.dd), "C:\\Program Files\\Halvenor Player II");
      EXPECT_EQ(Heard(form.dd, QAccessible::Description), "Destination directory is:");
    }
    Key(form, Qt::Key_Return);
  }
  EXPECT_EQ(Heard(form.Button1), "Install");
  EXPECT_EQ(Heard(form.WhatDo), "What now");
  EXPECT_EQ(Heard(form.WhatDo->Item(1)), "Uninstall");
  EXPECT_EQ(Heard(form.DPath->Edit()), "Destination directory:");
  EXPECT_EQ(Heard(form.DPath->BrowseButton()), "Browse for folder");
  EXPECT_EQ(Heard(form.Memo2), "License agreement");
}

}  // namespace
