// A run of the wizard in the code page of the user's locale: started from a folder named in
// that script, it shows and installs into a destination of that name, the settings file and
// the links hold the code page's bytes, and the removal finds it all again.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <cstdlib>
#include <filesystem>

#include "engine/session.h"
#include "platform/codepage.h"
#include "platform/folders.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "tests/support/distribution.h"
#include "tests/support/lnk_reader.h"
#include "tests/support/test_env.h"
#include "tests/support/wizard_driver.h"
#include "wizard/form.h"

namespace fs = std::filesystem;
using win::MsgId;

namespace {

struct LocaleCase {
  const char* label;
  const char* locale;
  const char* name;  // the folder's host name, UTF-8
  std::string ansi;  // the same name in the locale's code page
  friend void PrintTo(const LocaleCase& c, std::ostream* os) { *os << c.label; }
};

class LocaleRun : public testenv::PrefixTest, public ::testing::WithParamInterface<LocaleCase> {
 protected:
  void SetUp() override {
    PrefixTest::SetUp();
    setenv("LC_ALL", GetParam().locale, 1);
    ASSERT_TRUE(win::UseCodePage(win::CodePageOfLocale(win::CurrentLocale())));
  }
  void TearDown() override {
    setenv("LC_ALL", "C.UTF-8", 1);
    win::UseCodePage(1252);
  }

  win::ScopedMessageRecorder boxes;
};

TEST_P(LocaleRun, InstallsAndRemovesInTheLocalesCodePage) {
  const LocaleCase& c = GetParam();
  testenv::MakeDistribution(driveC() / c.name / "setup");
  const std::string destination = "C:\\" + c.ansi;

  auto form = testenv::StartAndWalkToReady(destination);
  EXPECT_EQ(form->SetupFolder, "C:\\" + c.ansi + "\\setup\\");
  EXPECT_EQ(form->dd->text(), QString::fromUtf8("C:\\") + QString::fromUtf8(c.name));
  form->Button1->click();

  ASSERT_EQ(boxes.ids(), (testenv::Ids{MsgId::Installed}));
  const fs::path installed = driveC() / c.name;
  EXPECT_TRUE(fs::exists(installed / "qzr2.exe"));
  const std::string settings = testenv::ReadFile(installed / "qzr2.ini");
  EXPECT_NE(settings.find("Install=" + destination + "\\\r\n"), std::string::npos) << settings;
  EXPECT_NE(settings.find("CDROMVideo=" + destination + "\\back05.avi\r\n"), std::string::npos);

  const auto player = testenv::ReadLnk(*win::ToHost(form->GroupFolder) / "Halvenor Player II.LNK");
  ASSERT_TRUE(player);
  EXPECT_EQ(player->localBasePath, destination + "\\qzr2.exe");
  EXPECT_EQ(player->localBasePathUnicode, destination + "\\qzr2.exe");
  EXPECT_EQ(player->workingDir, destination + "\\");

  boxes.boxes.clear();
  form.End();
  win::SetModulePath(installed / "setup.exe");
  testenv::Uninstall();
  EXPECT_EQ(boxes.ids(), (testenv::Ids{MsgId::Removed}));
  EXPECT_FALSE(fs::exists(installed / "qzr2.exe"));
  EXPECT_FALSE(fs::exists(installed / "qzr2.ini"));
}

INSTANTIATE_TEST_SUITE_P(
    CodePage, LocaleRun,
    ::testing::Values(
        LocaleCase{"Cyrillic", "ru_RU.UTF-8", "Загрузки", "\xc7\xe0\xe3\xf0\xf3\xe7\xea\xe8"},
        LocaleCase{"Greek", "el_GR.UTF-8", "Ελληνικά", "\xc5\xeb\xeb\xe7\xed\xe9\xea\xdc"},
        LocaleCase{"TrailByteBackslash", "ja_JP.UTF-8", "表ダウンロード",
                   "\x95\x5c\x83\x5f\x83\x45\x83\x93\x83\x8d\x81\x5b\x83\x68"},
        LocaleCase{"Western", "C.UTF-8", "Müller", "M\xfcller"}),
    [](const auto& info) { return std::string(info.param.label); });

// A name that the code page cannot hold becomes "?" and names no file, as for an ANSI program
// on Windows: started from such a folder, the program cannot find its archive.
using OutsideTheCodePage = testenv::PrefixTest;

TEST_F(OutsideTheCodePage, AFolderNamedOutsideItHidesTheArchive) {
  win::ScopedMessageRecorder boxes;
  testenv::MakeDistribution(driveC() / "Загрузки");
  engine::Session session;
  EXPECT_EQ(session.Open(), engine::Start::ArchiveMissing);
  EXPECT_EQ(boxes.ids(), (testenv::Ids{MsgId::ArchiveMissing}));
}

}  // namespace
