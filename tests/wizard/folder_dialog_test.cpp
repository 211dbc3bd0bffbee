// The browse button's folder dialog: Windows' drives and folders as a Windows program sees them
// in the prefix, a folder picked or typed that need not exist yet, and a Windows path back.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "kit/zip_maker.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/msgbox.h"
#include "platform/prefix.h"
#include "tests/support/test_env.h"
#include "tests/support/wizard_driver.h"
#include "wizard/folder_dialog.h"
#include "wizard/form.h"
#include "wizard/widgets.h"

namespace fs = std::filesystem;

namespace {

class FolderDialogTest : public testenv::PrefixTest {
 protected:
  void SetUp() override {
    PrefixTest::SetUp();
    win::Prefix();  // the prefix's skeleton: drives C: and Z:, and C:'s Windows folders
  }

  // A folder of the prefix's C: drive.
  fs::path Made(const std::string& name) {
    fs::create_directories(driveC() / name);
    return driveC() / name;
  }
  // Another drive, as Wine lists it in dosdevices.
  void AddDrive(const std::string& link, const fs::path& target) {
    fs::create_directory_symlink(target, prefix() / "dosdevices" / link);
  }

  static std::vector<std::string> Texts(const QTreeWidgetItem* parent, const QTreeWidget* tree) {
    std::vector<std::string> texts;
    const int count = parent ? parent->childCount() : tree->topLevelItemCount();
    for (int i = 0; i < count; ++i) {
      const QTreeWidgetItem* item = parent ? parent->child(i) : tree->topLevelItem(i);
      texts.push_back(item->text(0).toStdString());
    }
    return texts;
  }

  win::ScopedMessageRecorder boxes;
};

TEST_F(FolderDialogTest, TheDrivesAreThePrefixsOwn) {
  EXPECT_EQ(folders::Drives(), (std::vector<std::string>{"C:", "Z:"}));
  testenv::TempDir elsewhere;
  AddDrive("d:", elsewhere.path());
  AddDrive("e:", elsewhere.path() / "gone");  // leads nowhere: no drive
  AddDrive("f::", elsewhere.path());          // Wine's raw device of F:, not a drive
  EXPECT_EQ(folders::Drives(), (std::vector<std::string>{"C:", "D:", "Z:"}));
}

TEST_F(FolderDialogTest, FoldersGoByTheirWindowsNamesAndHiddenOnesStayOut) {
  for (const char* name :
       {"zeta", "Beta", "apps", "M\xc3\xbcller", ".wine-like", "Hidden", "System"}) {
    Made(std::string("dir/") + name);
  }
  testenv::WriteFile(driveC() / "dir" / "file.txt", "a file, not a folder");
  ASSERT_TRUE(win::SetFileAttributes("C:\\dir\\Hidden", win::FILE_ATTRIBUTE_HIDDEN));
  ASSERT_TRUE(win::SetFileAttributes("C:\\dir\\System", win::FILE_ATTRIBUTE_SYSTEM));
  EXPECT_EQ(folders::SubFolders("C:\\dir"),
            (std::vector<std::string>{"apps", "Beta", "M\xfcller", "zeta"}));
  EXPECT_EQ(folders::SubFolders("C:\\dir\\"), folders::SubFolders("c:/DIR"));
  EXPECT_TRUE(folders::SubFolders("C:\\dir\\missing").empty());
}

TEST_F(FolderDialogTest, TheTextTypedNamesAFullWindowsPath) {
  Made("users/anna");
  const struct {
    const char* typed;
    const char* selected;
    std::optional<std::string> chosen;
  } cases[] = {
      {"C:\\Program Files\\Halvenor Player II", "C:\\", "C:\\Program Files\\Halvenor Player II"},
      {"c:/apps//new\\", "C:\\users", "C:\\apps\\new"},
      {"New Folder", "C:\\users\\anna", "C:\\users\\anna\\New Folder"},
      {"New\\Deeper", "C:\\", "C:\\New\\Deeper"},
      {"..\\bob", "C:\\users\\anna", "C:\\users\\bob"},
      {"\\Apps", "C:\\users\\anna", "C:\\Apps"},
      {"", "C:\\users\\anna", "C:\\users\\anna"},
      {"Z:", "C:\\", "Z:\\"},
      {"z:\\home", "C:\\", "Z:\\home"},
      {"C:\\a\\..\\..\\..\\b", "C:\\", "C:\\b"},
      // Nothing Windows could make: no drive of the prefix, a network or device path, a
      // character that no name may hold, or too long.
      {"Q:\\Apps", "C:\\", std::nullopt},
      {"\\\\server\\share", "C:\\", std::nullopt},
      {"//server/share", "C:\\", std::nullopt},
      {"\\\\?\\C:\\Apps", "C:\\", std::nullopt},
      {"C:\\a?b", "C:\\", std::nullopt},
      {"C:\\a*b", "C:\\", std::nullopt},
      {"C:\\a|b", "C:\\", std::nullopt},
      {"C:\\a<b>", "C:\\", std::nullopt},
      {"C:\\a\"b", "C:\\", std::nullopt},
      {"C:\\a:b", "C:\\", std::nullopt},
      {"C:\\a\tb", "C:\\", std::nullopt},
      {"Apps", "", std::nullopt},
      {"", "", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(folders::ChosenFolder(c.typed, c.selected), c.chosen)
        << "typed \"" << c.typed << "\" in " << c.selected;
  }
  EXPECT_EQ(folders::ChosenFolder("C:\\" + std::string(300, 'x'), "C:\\"), std::nullopt);
}

// Shift-JIS: a trail byte of 0x5C or 0x7C is part of its character, not a "\" or a "|".
TEST_F(FolderDialogTest, ADoubleByteNameKeepsItsTrailBytes) {
  ASSERT_TRUE(win::UseCodePage(932));
  const std::string name = "\x95\x5c\x83\x7c";  // 表 and ポ
  EXPECT_EQ(folders::ChosenFolder("C:\\" + name, "C:\\"), "C:\\" + name);
  EXPECT_EQ(folders::ChosenFolder(name, "C:\\users"), "C:\\users\\" + name);
  win::UseCodePage(1252);
}

// Opened at the default destination, which does not exist yet: its parent is selected, the
// text stands, and OK takes it as it is. Nothing is made.
TEST_F(FolderDialogTest, OpensAtTheTypedFolderAndTakesOneThatDoesNotExistYet) {
  TFolderDialog dialog("C:\\program files\\Halvenor Player II");
  QTreeWidget* tree = dialog.Tree();
  EXPECT_EQ(Texts(nullptr, tree), (std::vector<std::string>{"C:", "Z:"}));
  ASSERT_NE(tree->currentItem(), nullptr);
  EXPECT_EQ(tree->currentItem()->text(0), "Program Files");
  EXPECT_EQ(Texts(tree->topLevelItem(0), tree),
            (std::vector<std::string>{"Program Files", "users", "windows"}));
  EXPECT_EQ(dialog.FolderEdit()->text(), "C:\\program files\\Halvenor Player II");
  EXPECT_TRUE(dialog.OkButton()->isEnabled());
  EXPECT_EQ(dialog.Folder(), "C:\\program files\\Halvenor Player II");
  EXPECT_FALSE(fs::exists(driveC() / "Program Files" / "Halvenor Player II"));

  // A folder picked in the tree; then a new name typed under it; then one that cannot be.
  QTreeWidgetItem* users = tree->topLevelItem(0)->child(1);
  tree->setCurrentItem(users);
  EXPECT_EQ(dialog.FolderEdit()->text(), "C:\\users");
  EXPECT_EQ(dialog.Folder(), "C:\\users");
  dialog.FolderEdit()->setText("Neu");
  EXPECT_EQ(dialog.Folder(), "C:\\users\\Neu");
  dialog.FolderEdit()->setText("Neu?");
  EXPECT_FALSE(dialog.OkButton()->isEnabled());
  EXPECT_EQ(dialog.Folder(), "");
  EXPECT_FALSE(fs::exists(driveC() / "users" / "Neu"));
}

// The drive Z: is the whole system, but only when the user goes there: a home folder is never
// offered as Z:\home\... in place of C:.
TEST_F(FolderDialogTest, ANameOutsideASCIIShowsAndComesBackInTheCodePage) {
  Made("M\xc3\xbcller");
  TFolderDialog dialog("C:\\M\xfcller");
  ASSERT_NE(dialog.Tree()->currentItem(), nullptr);
  EXPECT_EQ(dialog.Tree()->currentItem()->text(0), QString::fromUtf8("M\xc3\xbcller"));
  EXPECT_EQ(dialog.FolderEdit()->text(), QString::fromUtf8("C:\\M\xc3\xbcller"));
  EXPECT_EQ(dialog.Folder(), "C:\\M\xfcller");

  TFolderDialog elsewhere("");
  EXPECT_EQ(elsewhere.Folder(), "C:\\");
  EXPECT_EQ(elsewhere.Tree()->currentItem()->text(0), "C:");
}

// From the wizard: the browse button opens the dialog over the window without waiting for it,
// and the folder chosen becomes the destination that the Ready page shows.
TEST_F(FolderDialogTest, TheChosenFolderBecomesTheWizardsDestination) {
  fs::create_directories(driveC() / "dist");
  testenv::WriteFile(driveC() / "dist" / "setup.exe", "program");
  ziptest::MakeZip(driveC() / "dist" / "qzrinst.ilb", {{"member.cry", "payload"}});
  win::SetModulePath(driveC() / "dist" / "setup.exe");
  const testenv::Wizard wizard = testenv::Start();
  TForm1& form = *wizard;
  form.show();
  for (int i = 0; i < 3; ++i) {
    form.Button1->click();
  }
  for (const bool accept : {false, true}) {
    SCOPED_TRACE(accept);
    form.DPath->BrowseButton()->click();
    auto* dialog = form.findChild<TFolderDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    dialog->FolderEdit()->setText("D:\\Apps");
    EXPECT_FALSE(dialog->OkButton()->isEnabled());
    dialog->FolderEdit()->setText("C:\\Apps\\Halvenor");
    if (accept) {
      dialog->OkButton()->click();
    } else {
      dialog->reject();
    }
    delete dialog;
  }
  EXPECT_EQ(form.DPath->Text(), "C:\\Apps\\Halvenor");
  EXPECT_EQ(form.Pages().Destination(), "C:\\Apps\\Halvenor");
  form.Button1->click();
  EXPECT_EQ(form.dd->text(), "C:\\Apps\\Halvenor");
  EXPECT_TRUE(boxes.boxes.empty());
}

}  // namespace
