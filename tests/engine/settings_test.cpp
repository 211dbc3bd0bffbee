// WriteDefaultSettings: the bytes of "qzr2.ini", fresh and over an earlier file, and refusals.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/exception.h"
#include "platform/inifile.h"
#include "protect/product_defaults.h"
#include "tests/engine/engine_fixture.h"

namespace fs = std::filesystem;

namespace {

// The fourteen lines that a fresh file holds, for destination folder text d.
std::string DefaultLines(const std::string& d) {
  // Every line ends in CRLF, and d is pasted before "\back05.avi" and before a lone "\", so d =
  // "C:\Games\QZR" gives "Install=C:\Games\QZR\" and a drive root "D:\" gives "Install=D:\\".
  return "CDROMVideo=" + d + "\\back05.avi\r\n" + "Audio video_path=" + d + "\\back05.avi\r\n" +
         "CDROMBack=3\r\n" + "VServer Name=" + DefaultVServerName + "\r\n" +
         "VServer Port=3030\r\n" + "Install=" + d + "\\\r\n" + "Font name=Arial\r\n" +
         "Background color=0\r\n" + "Border color=0\r\n" + "Color 1=16777215\r\n" +
         "Color 2=255\r\n" + "Font width=19\r\n" + "Font height=47\r\n" + "Transparent=1\r\n";
}

class SettingsTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // The program runs from C:\dist, and Open starts the session that WriteDefaultSettings goes
    // through.
    UseProgramIn(driveC() / "dist");
    Open();
    // The destination folder is made here because the last test shows the write throws, rather
    // than creating a folder, when it is missing.
    fs::create_directories(folder());
  }

  // WriteDefaultSettings of an installation into `destination`.
  void WriteDefaultSettings(const std::string& destination = "C:\\Games\\QZR") {
    // Each call builds a new installation from the session, so two calls share nothing but the
    // file on disk.
    session->MakeInstallation(view, destination).WriteDefaultSettings();
  }

  fs::path folder() const { return driveC() / "Games" / "QZR"; }
  fs::path file() const { return folder() / "qzr2.ini"; }
};

TEST_F(SettingsTest, FreshFile) {
  WriteDefaultSettings();
  // A fresh file is the "[Options]" header with the fourteen lines beneath it, in exactly this
  // order and with no blank line.
  EXPECT_EQ(testenv::ReadFile(file()), "[Options]\r\n" + DefaultLines("C:\\Games\\QZR"));

  // Reading back through TIniFile: an absent key and a missing file both give the caller's
  // default.
  const win::TIniFile ini("C:\\Games\\QZR\\qzr2.ini");
  EXPECT_EQ(ini.ReadString("Options", "Install", ""), "C:\\Games\\QZR\\");
  EXPECT_EQ(ini.ReadString("Options", "Uninstall", "none"), "none");
  EXPECT_EQ(win::TIniFile("C:\\Games\\missing.ini").ReadString("Options", "Install", ""), "");
}

TEST_F(SettingsTest, OverAnEarlierFileOnlyTheFourteenKeysChange) {
  // The "[options]" header and the keys "install" and "  font NAME = Times" are matched without
  // regard to case or the spaces around the key, while [General]'s Install is left alone.
  const std::string before =
      "; Player settings\n"
      "[General]\n"
      "Volume=80\n"
      "Install=elsewhere\n"
      "\n"
      "[options]\n"
      "install=E:\\Old\\\n"
      "Language=de\n"
      "  font NAME = Times\n"
      "\n"
      "[Extra]\r\n"
      "Key=1\r\n";
  testenv::WriteFile(file(), before);
  WriteDefaultSettings();
  // Matched lines are rewritten under the canonical key and keep their LF ending; the twelve
  // missing keys follow the section's last line in default order with CRLF, ahead of the blank
  // line before [Extra].
  const std::string head =
      "; Player settings\n"
      "[General]\n"
      "Volume=80\n"
      "Install=elsewhere\n"
      "\n"
      "[options]\n"
      "Install=C:\\Games\\QZR\\\n"
      "Language=de\n"
      "Font name=Arial\n"
      "CDROMVideo=C:\\Games\\QZR\\back05.avi\r\n"
      "Audio video_path=C:\\Games\\QZR\\back05.avi\r\n"
      "CDROMBack=3\r\n";
  const std::string tail =
      "VServer Port=3030\r\n"
      "Background color=0\r\n"
      "Border color=0\r\n"
      "Color 1=16777215\r\n"
      "Color 2=255\r\n"
      "Font width=19\r\n"
      "Font height=47\r\n"
      "Transparent=1\r\n"
      "\n"
      "[Extra]\r\n"
      "Key=1\r\n";
  EXPECT_EQ(testenv::ReadFile(file()), head + "VServer Name=" + DefaultVServerName + "\r\n" + tail);

  // A second installation rewrites the same values in place and changes nothing.
  const std::string once = testenv::ReadFile(file());
  // Running again finds all fourteen keys in place, so the bytes are unchanged.
  WriteDefaultSettings();
  EXPECT_EQ(testenv::ReadFile(file()), once);
}

TEST_F(SettingsTest, DriveRootGivesDoubledBackslashes) {
  fs::create_directories(prefix() / "drive_d");
  // The dosdevices link makes drive D: resolve to prefix()/drive_d.
  fs::create_directory_symlink("../drive_d", prefix() / "dosdevices" / "d:");
  WriteDefaultSettings("D:\\");
  EXPECT_EQ(testenv::ReadFile(prefix() / "drive_d" / "qzr2.ini"),
            "[Options]\r\n" + DefaultLines("D:\\"));
  // The doubled backslash in the path still opens the same file, and the Install value keeps both
  // backslashes.
  EXPECT_EQ(win::TIniFile("D:\\\\qzr2.ini").ReadString("Options", "Install", ""), "D:\\\\");
}

TEST_F(SettingsTest, RefusedWriteReachesTheCallerAndChangesNothing) {
  const std::string before = "[Options]\r\nInstall=E:\\Old\\\r\n";
  testenv::WriteFile(file(), before);
  // A read-only file makes the write fail, and the throw must leave its old bytes untouched.
  fs::permissions(file(), fs::perms::owner_write, fs::perm_options::remove);
  EXPECT_THROW(
      {
        try {
          WriteDefaultSettings();
        } catch (const win::Exception& e) {
          EXPECT_EQ(e.Message(), "Unable to write to C:\\Games\\QZR\\qzr2.ini");
          // Rethrowing lets EXPECT_THROW see the exception after its message has been checked.
          throw;
        }
      },
      win::Exception);
  EXPECT_EQ(testenv::ReadFile(file()), before);

  // A folder that may not be written, and one that is not there.
  fs::remove(file());
  // With a folder that cannot be written, is_empty proves that no new file, temporary or final,
  // stays behind.
  fs::permissions(folder(), fs::perms::owner_write, fs::perm_options::remove);
  EXPECT_THROW(WriteDefaultSettings(), win::Exception);
  EXPECT_TRUE(fs::is_empty(folder()));
  EXPECT_THROW(WriteDefaultSettings("C:\\Games\\Missing"), win::Exception);
}

}  // namespace
