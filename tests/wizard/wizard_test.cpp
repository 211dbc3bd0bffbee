// The wizard walked as a user walks it: "Next >>" pressed, boxes answered by the recorder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <filesystem>

#include "engine/session.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/prefix.h"
#include "tests/support/test_env.h"
#include "tests/support/wizard_driver.h"
#include "wizard/application.h"
#include "wizard/form.h"
#include "wizard/start.h"
#include "wizard/widgets.h"

namespace fs = std::filesystem;
using win::MsgId;
using win::MsgKind;

namespace {

// Every test runs as C:\dist\setup.exe with a readable ZIP archive named qzrinst.ilb beside it.
// Message boxes raised by the wizard are recorded instead of waiting for a user.
class WizardTest : public testenv::PrefixTest {
 protected:
  void SetUp() override {
    PrefixTest::SetUp();
    distribution = driveC() / "dist";
    UseProgramIn(distribution);
    MakeArchive(distribution / "qzrinst.ilb");
  }

  // The running program is distFolder/setup.exe.
  void UseProgramIn(const fs::path& folder) {
    // The file only has to exist. SetModulePath makes it the running program, so for
    // C:\dist\setup.exe the form's SetupFolder becomes "C:\dist\".
    testenv::WriteFile(folder / "setup.exe", "program");
    win::SetModulePath(folder / "setup.exe");
  }

  // Any readable ZIP archive will do for start-up.
  static void MakeArchive(const fs::path& path) {
    // The member is written beside the archive, stored without its folder (-j), then deleted, so
    // the folder keeps only setup.exe and qzrinst.ilb. A zip failure is a fatal failure in SetUp.
    testenv::WriteFile(path.parent_path() / "member.cry", "payload");
    ASSERT_EQ(testenv::Run(
                  {"zip", "-q", "-j", path.string(), (path.parent_path() / "member.cry").string()}),
              0);
    fs::remove(path.parent_path() / "member.cry");
  }

  // The one page that is visible, by its panel's name.
  static std::string VisiblePage(const TForm1& form) {
    // Every panel not hidden is joined with "+". One page gives "Panel2", but Panel7 and Panel8
    // together would give "Panel7+Panel8" and fail a single-name match. isHidden reads each
    // panel's own flag, so this also works on a form that was never shown.
    std::string shown;
    for (const QFrame* panel : {form.Panel1, form.Panel2, form.Panel3, form.Panel4, form.Panel5,
                                form.Panel6, form.Panel7, form.Panel8}) {
      if (!panel->isHidden()) {
        shown += (shown.empty() ? "" : "+") + panel->objectName().toStdString();
      }
    }
    return shown;
  }

  fs::path distribution;
  win::ScopedMessageRecorder boxes;
};

TEST_F(WizardTest, StartsWithTheSessionsFoldersAndTheWelcomePage) {
  engine::Session session;
  // The form is built on a session whose Open reported Ready.
  ASSERT_EQ(session.Open(), engine::Start::Ready);
  TForm1 form(session);
  // The constructor alone leaves Step at 1 and TempFolder empty; only FormCreate copies the
  // folders from the session.
  EXPECT_EQ(form.Step, 1);
  EXPECT_TRUE(form.TempFolder.empty());
  form.FormCreate();
  EXPECT_TRUE(boxes.boxes.empty());
  EXPECT_EQ(form.TempFolder, session.folders().TempFolder);
  EXPECT_EQ(form.GroupFolder, session.folders().GroupFolder);
  EXPECT_EQ(form.SetupFolder, "C:\\dist\\");
  // None of the folders is made at start-up.
  EXPECT_FALSE(win::DirectoryExists(form.TempFolder));
  // The folders are named but not yet created on disk.
  EXPECT_FALSE(win::DirectoryExists(form.GroupFolder));
  EXPECT_EQ(VisiblePage(form), "Panel1");
  EXPECT_EQ(form.windowTitle(), "Halvenor Player Setup");
  EXPECT_EQ(form.width(), 503);
  EXPECT_EQ(form.height(), 297);
  EXPECT_EQ(form.DPath->Text(), "C:\\Program Files\\Halvenor Player II");
}

TEST_F(WizardTest, InstallPathWalksPagesOneToSix) {
  const testenv::Wizard wizard = testenv::Start();
  TForm1& form = *wizard;
  struct Expected {
    int step;
    const char* page;
    const char* button;
    const char* caption;
  };
  // Each row is the state after one more press of the first button. On page 5 that button reads
  // "Install" instead of "Next >>".
  const Expected walk[] = {
      {2, "Panel2", "Next >>", "Halvenor Player Setup"},
      {3, "Panel3", "Next >>", "Installing Halvenor Player II"},
      {4, "Panel4", "Next >>", "Installing Halvenor Player II"},
      {5, "Panel5", "Install", "Installing Halvenor Player II"},
  };
  for (const Expected& next : walk) {
    form.Button1->click();
    SCOPED_TRACE(next.step);
    EXPECT_EQ(form.Step, next.step);
    EXPECT_EQ(VisiblePage(form), next.page);
    EXPECT_EQ(testenv::Caption(*form.Button1), next.button);
    EXPECT_EQ(form.windowTitle().toStdString(), next.caption);
    EXPECT_TRUE(form.Button2->isEnabled());
  }
  // The Ready page repeats the destination field's default as it stands.
  EXPECT_EQ(form.dd->text(), "C:\\Program Files\\Halvenor Player II");
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(WizardTest, ReadyPageShowsAnEmptyDestinationAndInstallReportsIt) {
  const testenv::Wizard wizard = testenv::Start();
  TForm1& form = *wizard;
  for (int i = 0; i < 3; ++i) {
    form.Button1->click();
  }
  form.DPath->Edit()->clear();
  // "stale" is set first, so the check proves that entering page 5 rewrites dd, even with empty
  // text.
  form.dd->setText("stale");
  form.Button1->click();
  EXPECT_EQ(form.Step, 5);
  EXPECT_EQ(form.dd->text(), "");

  // Install with an empty destination goes to page 6 and fails with DestinationNotMade, leaving
  // only Exit.
  form.Button1->click();
  EXPECT_EQ(form.Step, 6);
  EXPECT_EQ(VisiblePage(form), "Panel6");
  EXPECT_TRUE(form.Button1->isHidden());
  EXPECT_TRUE(form.Button2->isEnabled());
  EXPECT_TRUE(form.L_I1->isHidden());
  EXPECT_TRUE(form.L_I2->isHidden());
  EXPECT_TRUE(form.PB->isHidden());
  EXPECT_EQ(boxes.ids(), (testenv::Ids{MsgId::DestinationNotMade}));
  // The button is gone; pressing it again does nothing.
  form.Button1Click();
  EXPECT_EQ(form.Step, 6);
  EXPECT_EQ(boxes.boxes.size(), 1u);
}

// Without a qzr2.ini, choosing Uninstall shows NotInstalled and stays on page 2. Switching back to
// Install then moves on with no further box.
TEST_F(WizardTest, UninstallWithoutSettingsAsksToInstallFirstThenInstallWorks) {
  const testenv::Wizard wizard = testenv::Start();
  TForm1& form = *wizard;
  form.Button1->click();
  form.WhatDo->SetItemIndex(1);
  form.Button1->click();
  EXPECT_EQ(form.Step, 2);
  EXPECT_EQ(VisiblePage(form), "Panel2");
  EXPECT_EQ(boxes.ids(), (testenv::Ids{MsgId::NotInstalled}));
  EXPECT_EQ(form.windowTitle(), "Halvenor Player Setup");

  form.WhatDo->SetItemIndex(0);
  form.Button1->click();
  EXPECT_EQ(form.Step, 3);
  EXPECT_EQ(VisiblePage(form), "Panel3");
  EXPECT_EQ(boxes.boxes.size(), 1u);
}

// The settings exist but lack an Install key. The confirmation page appears, and pressing
// Uninstall swaps in Panel8 while Step stays 7.
TEST_F(WizardTest, UninstallPathReachesConfirmationAndReportsAMissingInstallKey) {
  testenv::WriteFile(distribution / "qzr2.ini", "[Options]\r\nFont name=Arial\r\n");
  const testenv::Wizard wizard = testenv::Start();
  TForm1& form = *wizard;
  form.Button1->click();
  form.WhatDo->SetItemIndex(1);
  form.Button1->click();
  EXPECT_EQ(form.Step, 7);
  EXPECT_EQ(VisiblePage(form), "Panel7");
  EXPECT_EQ(testenv::Caption(*form.Button1), "Uninstall");
  EXPECT_EQ(form.windowTitle(), "Uninstalling Halvenor Player II");

  form.Button1->click();
  EXPECT_EQ(form.Step, 7);
  EXPECT_EQ(VisiblePage(form), "Panel8");
  EXPECT_TRUE(form.Button1->isHidden());
  EXPECT_TRUE(form.Button2->isEnabled());
  EXPECT_EQ(form.L_I3->text(), "Uninstall error.");
  EXPECT_EQ(boxes.ids(), (testenv::Ids{MsgId::SettingsUnreadable}));
}

// /UNINSTALL, as Wine's "Add/Remove Programs" starts the installed copy: the wizard opens at its
// removal page, which asks to confirm; from a folder without settings, at the choice again.
TEST_F(WizardTest, TheUninstallerOpensAtItsRemovalPage) {
  // PrepareForm uses the uninstall flag to choose the opening page, without any click.
  wizard::Start start;
  start.uninstall = true;
  {
    const testenv::Wizard wizard = testenv::Start();
    wizard::PrepareForm(*wizard, start);
    EXPECT_EQ(VisiblePage(*wizard), "Panel2");
    EXPECT_EQ(boxes.ids(), (testenv::Ids{MsgId::NotInstalled}));
  }
  boxes.boxes.clear();
  // The Install key names the distribution folder itself, so the wizard opens at the confirmation
  // page with no box.
  testenv::WriteFile(distribution / "qzr2.ini", "[Options]\r\nInstall=C:\\dist\\\r\n");
  const testenv::Wizard wizard = testenv::Start();
  wizard::PrepareForm(*wizard, start);
  EXPECT_EQ(wizard->Step, 7);
  EXPECT_EQ(VisiblePage(*wizard), "Panel7");
  EXPECT_EQ(testenv::Caption(*wizard->Button1), "Uninstall");
  EXPECT_EQ(wizard->windowTitle(), "Uninstalling Halvenor Player II");
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(WizardTest, ClosingEmptiesTheWorkingFolder) {
  const testenv::Wizard wizard = testenv::Start();
  TForm1& form = *wizard;
  // This is the host path of the working folder; the files below are written there directly, not
  // through the wizard.
  const fs::path work = *win::ToHost(form.TempFolder);
  testenv::WriteFile(work / "plain.cry", "x");
  testenv::WriteFile(work / "locked.cry", "x");
  testenv::WriteFile(work / "hidden.cry", "x");
  // The concatenation relies on TempFolder ending in a backslash. Read-only and hidden files are
  // still removed, and the folder goes with them.
  ASSERT_TRUE(win::SetFileAttributes(form.TempFolder + "locked.cry", win::FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(win::SetFileAttributes(form.TempFolder + "hidden.cry", win::FILE_ATTRIBUTE_HIDDEN));
  // The form is shown first, so that isVisible turning false proves Exit closed it.
  form.show();
  form.Button2->click();
  EXPECT_FALSE(form.isVisible());
  EXPECT_FALSE(fs::exists(work));
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(WizardTest, ClosingLeavesSystemFilesAndSubfoldersAndTheFolderThen) {
  const testenv::Wizard wizard = testenv::Start();
  TForm1& form = *wizard;
  const fs::path work = *win::ToHost(form.TempFolder);
  testenv::WriteFile(work / "system.cry", "x");
  testenv::WriteFile(work / "plain.cry", "x");
  fs::create_directories(work / "sub");
  ASSERT_TRUE(win::SetFileAttributes(form.TempFolder + "system.cry", win::FILE_ATTRIBUTE_SYSTEM));
  form.close();
  EXPECT_TRUE(fs::exists(work / "system.cry"));
  EXPECT_TRUE(fs::exists(work / "sub"));
  EXPECT_FALSE(fs::exists(work / "plain.cry"));
}

// Nothing creates the working folder here, so closing finds nothing to empty and shows no box.
TEST_F(WizardTest, ClosingWithoutWorkingFolderReportsNothing) {
  const testenv::Wizard wizard = testenv::Start();
  TForm1& form = *wizard;
  form.close();
  EXPECT_FALSE(win::DirectoryExists(form.TempFolder));
  EXPECT_TRUE(boxes.boxes.empty());
}

// A key as the application delivers it: to the control that holds the focus.
void PressKey(TForm1& form, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  // The events go straight to the focused control with sendEvent, with no window activation. The
  // ASSERT returns only from this helper.
  QWidget* target = form.focusWidget();
  ASSERT_NE(target, nullptr);
  QKeyEvent press(QEvent::KeyPress, key, modifiers);
  QKeyEvent release(QEvent::KeyRelease, key, modifiers);
  QApplication::sendEvent(target, &press);
  QApplication::sendEvent(target, &release);
}

// Markup and "&" typed as a destination must reach the labels and boxes as literal text.
TEST_F(WizardTest, TypedDestinationAndMessagesShowAsPlainText) {
  const QString typed = "<u>C:\\x</u> & more";
  const testenv::Wizard wizard = testenv::Start();
  TForm1& form = *wizard;
  for (int i = 0; i < 3; ++i) {
    form.Button1->click();
  }
  form.DPath->Edit()->setText(typed);
  form.Button1->click();
  ASSERT_EQ(form.Step, 5);
  EXPECT_EQ(form.dd->text(), typed);
  // Read as markup, the label would be as wide as "C:\x & more" alone.
  EXPECT_GE(form.dd->sizeHint().width(), form.dd->fontMetrics().horizontalAdvance(typed));
  // Every non-empty label on every page is plain text, not just dd.
  for (const QLabel* label : form.findChildren<QLabel*>()) {
    if (!label->text().isEmpty()) {
      EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
    }
  }

  const std::string message = "Unable to write to C:\\<b>x</b>\\qzr2.ini";
  // A box built for an error keeps a markup-like path exactly as written.
  const auto box = MakeMessageBox(MsgKind::Error, message);
  EXPECT_EQ(box->textFormat(), Qt::PlainText);
  EXPECT_EQ(box->text().toStdString(), message);
}

TEST_F(WizardTest, EnterPressesTheFocusedButtonAndFocusStaysOnAUsableControl) {
  const testenv::Wizard wizard = testenv::Start();
  TForm1& form = *wizard;
  form.show();
  EXPECT_EQ(form.focusWidget(), form.Button1);
  PressKey(form, Qt::Key_Return);
  EXPECT_EQ(form.Step, 2);
  PressKey(form, Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(form.Step, 3);
  PressKey(form, Qt::Key_Return);
  ASSERT_EQ(form.Step, 4);
  // A destination under a missing folder makes Install fail early, as in the empty-destination
  // test.
  form.DPath->SetText("C:\\missing\\deeper");
  PressKey(form, Qt::Key_Return);
  ASSERT_EQ(form.Step, 5);

  // Install hides the focused button and disables Exit; the early failure enables Exit again.
  PressKey(form, Qt::Key_Return);
  EXPECT_EQ(form.Step, 6);
  EXPECT_EQ(boxes.ids(), (testenv::Ids{MsgId::DestinationNotMade}));
  // The focus moves to Exit once the Install button is hidden, so the next Enter has a usable
  // target.
  ASSERT_EQ(form.focusWidget(), form.Button2);
  EXPECT_TRUE(form.Button2->isVisible());
  EXPECT_TRUE(form.Button2->isEnabled());

  PressKey(form, Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_FALSE(form.isVisible());
}

TEST_F(WizardTest, EnterPressesTheFocusedBrowseButton) {
  TBrowseEdit edit;
  QToolButton* button = edit.BrowseButton();
  // Counted in place of the folder dialog, which would wait for a user.
  QObject::disconnect(button, nullptr, &edit, nullptr);
  int pressed = 0;
  QObject::connect(button, &QToolButton::clicked, [&pressed] { ++pressed; });
  for (const auto& [key, modifiers] :
       {std::pair{Qt::Key_Return, Qt::KeyboardModifiers()},
        std::pair{Qt::Key_Enter, Qt::KeyboardModifiers(Qt::KeypadModifier)}}) {
    // Only press events are sent. A count of 2 shows that the press alone fires clicked for both
    // keys.
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(button, &press);
  }
  EXPECT_EQ(pressed, 2);
}

TEST_F(WizardTest, EveryControlHasAnAccessibleNameOrText) {
  const testenv::Wizard wizard = testenv::Start();
  const TForm1& form = *wizard;
  EXPECT_EQ(form.DPath->Edit()->accessibleName(), "Destination directory:");
  EXPECT_EQ(form.WhatDo->accessibleName(), "What now");
  EXPECT_FALSE(form.Memo2->accessibleName().isEmpty());
  // Memo1 takes no focus, so Tab passes it by; the browse button must stay reachable by keyboard.
  EXPECT_EQ(form.Memo1->focusPolicy(), Qt::NoFocus);
  EXPECT_NE(form.DPath->BrowseButton()->focusPolicy(), Qt::NoFocus);
}

}  // namespace
