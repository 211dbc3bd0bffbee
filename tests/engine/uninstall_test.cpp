// UninstallFiles, run from the copy of the program that an installation left behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "platform/files.h"
#include "platform/folders.h"
#include "platform/paths.h"
#include "tests/engine/engine_fixture.h"
#include "tests/support/distribution.h"

namespace fs = std::filesystem;
using win::MsgId;

namespace {

std::vector<std::string> Listing(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class UninstallTest : public EngineTest {
 protected:
  // Installs the product into C:\Halvenor from a distribution folder.
  void InstallProduct() {
    testenv::MakeDistribution(driveC() / "dist");
    ASSERT_EQ(Open().InstallFiles(view, "C:\\Halvenor", {}), engine::Outcome::Done);
    ASSERT_TRUE(fs::exists(installed() / "qzr2.ini"));
    group = Host(session->folders().GroupFolder);
    ASSERT_TRUE(fs::exists(group / "Setup.LNK"));
    view.Clear();
  }

  // Starts the program at C:\Halvenor\setup.exe and removes the product.
  engine::Outcome Uninstall() {
    win::SetModulePath(installed() / "setup.exe");
    return Open().UninstallFiles(view);
  }

  // The same from a copy of the program that has no archive beside it.
  engine::Outcome UninstallWithoutArchive(const fs::path& program) {
    win::SetModulePath(program);
    Open(engine::Start::ArchiveMissing);
    view.Clear();
    return session->UninstallFiles(view);
  }

  fs::path installed() const { return driveC() / "Halvenor"; }

  fs::path group;
};

TEST_F(UninstallTest, RemovesOnlyTheProductFilesAndTheGroup) {
  InstallProduct();
  testenv::WriteFile(installed() / "notes.doc", "mine");
  testenv::WriteFile(installed() / "qzr2.log", "the player's log");
  testenv::WriteFile(installed() / "system.qzr", "");
  fs::create_directories(installed() / "manual");
  testenv::WriteFile(group / "user link.LNK", "put there by the user");
  ASSERT_TRUE(win::SetFileAttributes("C:\\Halvenor\\readme.txt", win::FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(win::SetFileAttributes("C:\\Halvenor\\qzr2.exe",
                                     win::FILE_ATTRIBUTE_READONLY | win::FILE_ATTRIBUTE_HIDDEN));
  ASSERT_TRUE(win::SetFileAttributes("C:\\Halvenor\\qzr2.hlp", win::FILE_ATTRIBUTE_SYSTEM));
  ASSERT_TRUE(win::SetFileAttributes("C:\\Halvenor\\UnzDll.dll", win::FILE_ATTRIBUTE_SYSTEM));

  EXPECT_EQ(Uninstall(), engine::Outcome::Done);

  // The user's files, sub-folders, files outside the product's names and a system file found
  // only by the search stay; a listed system file goes, and so do the video and the program.
  EXPECT_EQ(Listing(installed()),
            (std::vector<std::string>{"manual", "notes.doc", "qzr2.hlp", "system.qzr"}));
  EXPECT_FALSE(fs::exists(group));
  ASSERT_EQ(view.ids(), (testenv::Ids{MsgId::Removed}));
  EXPECT_EQ(view.boxes[0].text, " OK ");
  EXPECT_EQ(view.Last(2), (std::vector<std::string>{"box removed", "removal completed"}));
}

TEST_F(UninstallTest, GroupWithASubfolderStays) {
  InstallProduct();
  fs::create_directories(group / "Extras");
  EXPECT_EQ(Uninstall(), engine::Outcome::Done);
  EXPECT_EQ(Listing(group), std::vector<std::string>{"Extras"});
  EXPECT_EQ(view.ids(), (testenv::Ids{MsgId::Removed}));
}

TEST_F(UninstallTest, SettingsWithoutInstallKeyIsAnError) {
  InstallProduct();
  for (const std::string settings : {"[Options]\r\nFont name=Arial\r\n",
                                     "[Options]\r\nInstall=\r\n", "[Other]\r\nInstall=C:\\\r\n"}) {
    SCOPED_TRACE(settings);
    testenv::WriteFile(installed() / "qzr2.ini", settings);
    view.Clear();
    EXPECT_EQ(Uninstall(), engine::Outcome::SettingsUnreadable);
    // The failure is reported before its box, as the page changes before the box opens.
    EXPECT_EQ(view.events, (std::vector<std::string>{"removal failed", "box settings-unreadable"}));
    EXPECT_EQ(view.boxes[0].text, "Can't read configuration data.");
    EXPECT_TRUE(fs::exists(installed() / "qzr2.exe"));
    EXPECT_TRUE(fs::exists(group / "Setup.LNK"));
  }
}

TEST_F(UninstallTest, InstallValueWithoutTrailingBackslashIsGluedToTheNames) {
  const fs::path apps = driveC() / "Apps";
  testenv::WriteFile(apps / "Halvenor" / "qzr2.exe", "player");
  testenv::WriteFile(apps / "Halvenorqzr2.exe", "glued");
  testenv::WriteFile(apps / "Halvenorreadme.txt", "glued");
  testenv::WriteFile(apps / "Halvenor" / "setup.exe", "program");
  testenv::WriteFile(apps / "Halvenor" / "qzr2.ini", "[Options]\r\nInstall=C:\\Apps\\Halvenor\r\n");
  EXPECT_EQ(UninstallWithoutArchive(apps / "Halvenor" / "setup.exe"), engine::Outcome::Done);

  // The search looks for C:\Apps\Halvenorqzr*.* and finds Halvenorqzr2.exe, but addresses it
  // as the prefix plus the found name, which names no file: it stays. The listed names are
  // glued the same way, so C:\Apps\Halvenorreadme.txt goes.
  EXPECT_EQ(Listing(apps), (std::vector<std::string>{"Halvenor", "Halvenorqzr2.exe"}));
  EXPECT_EQ(Listing(apps / "Halvenor"),
            (std::vector<std::string>{"qzr2.exe", "qzr2.ini", "setup.exe"}));
  EXPECT_EQ(view.ids(), (testenv::Ids{MsgId::Removed}));
}

// An installation folder that was moved away, and a new folder at its old name with files of
// the same names: the moved copy's settings name a folder that is not its own, whose files are
// the user's.
TEST_F(UninstallTest, ACopyOutsideTheFolderItsSettingsNameDeletesNothing) {
  testenv::WriteFile(driveC() / "Other" / "qzr2.exe", "the user's player");
  testenv::WriteFile(driveC() / "Other" / "readme.txt", "the user's readme");
  testenv::WriteFile(driveC() / "Here" / "setup.exe", "program");
  testenv::WriteFile(driveC() / "Here" / "qzr2.ini", "[Options]\r\nInstall=C:\\Other\\\r\n");
  EXPECT_EQ(UninstallWithoutArchive(driveC() / "Here" / "setup.exe"),
            engine::Outcome::InstalledElsewhere);
  EXPECT_EQ(Listing(driveC() / "Other"), (std::vector<std::string>{"qzr2.exe", "readme.txt"}));
  EXPECT_EQ(Listing(driveC() / "Here"), (std::vector<std::string>{"qzr2.ini", "setup.exe"}));
  // Its own message names both folders; the settings were read.
  EXPECT_EQ(view.ids(), (testenv::Ids{MsgId::InstalledElsewhere}));
  EXPECT_NE(view.boxes[0].text.find("C:\\Other\\"), std::string::npos) << view.boxes[0].text;
  EXPECT_NE(view.boxes[0].text.find("C:\\Here"), std::string::npos) << view.boxes[0].text;
}

// What the command line and the log add to "Can't read configuration data.": what was missing.
TEST_F(UninstallTest, UnreadableSettingsSayWhatWasMissing) {
  const struct {
    const char* settings;  // nullptr: no settings file at all
    const char* says;
  } cases[] = {
      {nullptr, "no file C:\\Here\\qzr2.ini"},
      {"[Options]\r\nFont name=Arial\r\n", "no [Options] Install in C:\\Here\\qzr2.ini"},
      {"[Options]\r\nInstall=\\\\server\\share\\\r\n", "names no folder of this machine"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.says);
    fs::remove_all(driveC() / "Here");
    testenv::WriteFile(driveC() / "Here" / "setup.exe", "program");
    if (c.settings) {
      testenv::WriteFile(driveC() / "Here" / "qzr2.ini", c.settings);
    }
    EXPECT_EQ(UninstallWithoutArchive(driveC() / "Here" / "setup.exe"),
              engine::Outcome::SettingsUnreadable);
    ASSERT_EQ(view.ids(), (testenv::Ids{MsgId::SettingsUnreadable}));
    EXPECT_EQ(view.boxes[0].text, "Can't read configuration data.");
    EXPECT_NE(view.boxes[0].detail.find(c.says), std::string::npos) << view.boxes[0].detail;
  }
}

}  // namespace
