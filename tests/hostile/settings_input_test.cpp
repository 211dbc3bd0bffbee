// A settings file whose "Install" value cannot name the installation folder: far longer than
// any path, or binary. The removal must not guess at a folder from it: it says that it cannot
// read its configuration, and every file, the installation's and the program group's, stays.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include "platform/folders.h"
#include "platform/inifile.h"
#include "protect/stored.h"
#include "tests/hostile/hostile_fixture.h"
#include "tests/support/wizard_driver.h"

namespace fs = std::filesystem;
using hostile::HostileTest;
using testenv::Install;
using testenv::Uninstall;
using win::MsgId;

namespace {

class SettingsTest : public HostileTest {
 protected:
  // An installed folder laid out as an installation leaves it, with this settings file, and a
  // program group with its shortcuts.
  void LayOutInstallation(const std::string& settings) {
    for (const char* name : {"license.txt", "readme.txt", "release.txt", "qze.exe", "qzr2.exe",
                             "qzr2.hlp", "qzr2.cnt", "UnzDll.dll", "setup.exe"}) {
      testenv::WriteFile(installed() / name, std::string("installed ") + name);
    }
    ziptest::MakeZip(installed() / "qzrinst.ilb", {{"readme.cry", "r"}});
    testenv::WriteFile(installed() / "qzr2.ini", settings);
    const fs::path group =
        Host(*win::GetSpecialFolderLocation(win::CSIDL_PROGRAMS) + "\\Halvenor Player II");
    testenv::WriteFile(group / "Setup.LNK", "a shortcut");
    testenv::WriteFile(group / "Readme.LNK", "a shortcut");
    testenv::WriteFile(driveC() / "qzr2.exe", "a file at the drive's root");
    win::SetModulePath(installed() / "setup.exe");
  }
};

struct Value {
  const char* label;
  std::string install;
  friend void PrintTo(const Value& v, std::ostream* os) { *os << v.label; }
};

class UnusableInstallValue : public SettingsTest, public ::testing::WithParamInterface<Value> {};

TEST_P(UnusableInstallValue, IsRefusedAndNothingIsRemoved) {
  LayOutInstallation("[Options]\r\nFont name=Arial\r\nInstall=" + GetParam().install +
                     "\r\nTransparent=1\r\n");
  const hostile::Files before = Outside();

  auto form = Uninstall();

  EXPECT_EQ(boxes.ids(), (hostile::Ids{MsgId::SettingsUnreadable}));
  EXPECT_EQ(form->L_I3->text(), "Uninstall error.");
  EXPECT_TRUE(form->Button2->isEnabled());
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(Outside(), before);
}

std::string Binary() {
  std::string bytes = ziptest::NoiseBytes(4096, 7);
  // Line ends would end the value early; everything else is there, zero bytes included.
  std::erase_if(bytes, [](char c) { return c == '\r' || c == '\n'; });
  return bytes;
}

// An installation over such a file writes its own folder in the value's place and keeps the
// file's other bytes, and the installed copy can then remove what was installed.
TEST_P(UnusableInstallValue, IsReplacedByAnInstallationOverIt) {
  MakeDistribution(ProductMembers());
  const std::string other = "[Player]\r\nSkin=\x01\xff\r\n";
  testenv::WriteFile(installed() / "qzr2.ini",
                     other + "[Options]\r\nInstall=" + GetParam().install + "\r\n");

  Install(hostile::kDestination);
  ASSERT_EQ(boxes.ids(), (hostile::Ids{MsgId::Installed}));
  const std::string settings = testenv::ReadFile(installed() / "qzr2.ini");
  EXPECT_TRUE(settings.starts_with(other));
  EXPECT_EQ(win::TIniFile("C:\\Halvenor\\qzr2.ini").ReadString("Options", "Install", ""),
            "C:\\Halvenor\\");
  EXPECT_EQ(settings.find(GetParam().install), std::string::npos);

  boxes.boxes.clear();
  win::SetModulePath(installed() / "setup.exe");
  Uninstall();
  EXPECT_EQ(boxes.ids(), (hostile::Ids{MsgId::Removed}));
  // Nothing of the product is left, and so the folder is not either.
  EXPECT_FALSE(fs::exists(installed()));
}

INSTANTIATE_TEST_SUITE_P(
    Hostile, UnusableInstallValue,
    ::testing::Values(Value{"Huge", "C:\\Halvenor\\" + std::string(2 << 20, 'x')},
                      Value{"HugeFoldingBackToTheFolder", "C:\\Halvenor\\" +
                                                              [] {
                                                                std::string climb;
                                                                while (climb.size() < 64 * 1024) {
                                                                  climb += "x\\..\\";
                                                                }
                                                                return climb;
                                                              }()},
                      Value{"HugeRunOfSeparators", "C:" + std::string(1 << 20, '\\')},
                      Value{"Binary", Binary()},
                      Value{"ZeroByteAfterTheFolder",
                            std::string("C:\\Halvenor\\\0\\..\\..\\", 20)},
                      Value{"ControlCharacters", "C:\\Halvenor\x01\x02\\"}),
    [](const auto& info) { return std::string(info.param.label); });

// The longest value that the class library could read whole still leads the removal.
TEST_F(SettingsTest, TheLongestReadableValueIsStillUsed) {
  std::string install = "C:\\Halvenor\\";
  while (install.size() < 2046) {
    install += ".\\";
  }
  install.resize(2047, '\\');
  LayOutInstallation("[Options]\r\nInstall=" + install + "\r\n");

  auto form = Uninstall();

  EXPECT_EQ(boxes.ids(), (hostile::Ids{MsgId::Removed}));
  EXPECT_FALSE(fs::exists(installed()));
  EXPECT_EQ(testenv::ReadFile(driveC() / "qzr2.exe"), "a file at the drive's root");
}

}  // namespace
