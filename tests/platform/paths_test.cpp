// Windows path rules: folding, drive and current-folder resolution, case-insensitive lookup of
// existing names, and the way back from host paths.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/prefix.h"
#include "tests/support/test_env.h"

namespace fs = std::filesystem;

namespace {

class PathsTest : public testenv::PrefixTest {
 protected:
  void SetUp() override {
    PrefixTest::SetUp();
    fs::create_directories(driveC() / "Program Files" / "Halvenor Player II");
    testenv::WriteFile(driveC() / "Program Files" / "Halvenor Player II" / "Qzr2.ini", "x");
    fs::create_directories(driveC() / "users" / "Data");
    fs::create_directories(driveC() / "users" / "data");
    fs::create_directories(driveC() / "Programme" / testenv::Utf8Path("M\xc3\xbcller"));
  }
};

struct FullPathCase {
  const char* input;
  const char* expected;
};

TEST_F(PathsTest, FoldsPathsAgainstTheCurrentFolder) {
  ASSERT_TRUE(win::SetCurrentDirectory("C:\\users"));
  const FullPathCase cases[] = {
      {"D:\\\\qzr2.ini", "D:\\qzr2.ini"},  // repeated separators count as one
      {"c:/a//b/", "C:\\a\\b"},            // either separator, no trailing one
      {"C:\\", "C:\\"},                    // a root keeps its backslash
      {"\\x\\y", "C:\\x\\y"},              // root of the current drive
      {"\\\\x", ""},                       // UNC and device paths are not local
      {"//server/share/f", ""},
      {"\\\\?\\C:\\x", ""},
      {"\\\\.\\PhysicalDrive0", ""},
      {"\\/x", ""},
      {"sub\\f.txt", "C:\\users\\sub\\f.txt"},  // relative to the current folder
      {".\\a\\.\\b\\..\\c", "C:\\users\\a\\c"},
      {"..\\..\\..\\x", "C:\\x"},  // never above the root
      {"D:\\..\\..", "D:\\"},
      {"C:", "C:\\users"},               // the current folder of the current drive
      {"D:rel", "D:\\rel"},              // another drive starts at its root
      {"C:\\a\\name. ", "C:\\a\\name"},  // trailing dots and blanks of a name go
      {"C:\\dir.\\f", "C:\\dir\\f"},     // in the middle of a path too
      {"C:\\Apps\\X \\xxx.tmp", "C:\\Apps\\X\\xxx.tmp"},
      {"C:\\a. .\\b", "C:\\a\\b"},
      {"C:\\Program Files\\Halvenor Player II", "C:\\Program Files\\Halvenor Player II"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(win::GetFullPathName(c.input), c.expected) << "input: " << c.input;
  }
}

struct HostCase {
  const char* input;
  const char* expected;  // relative to drive C:'s host folder; nullptr: no host path
};

TEST_F(PathsTest, ResolvesExistingNamesWithoutRegardToCase) {
  const HostCase cases[] = {
      {"c:\\PROGRAM FILES\\halvenor player ii\\QZR2.INI",
       "Program Files/Halvenor Player II/Qzr2.ini"},
      // Names that do not exist keep the case they were given, also below a new one.
      {"C:\\program files\\NewDir\\File.TXT", "Program Files/NewDir/File.TXT"},
      // The exact spelling wins over another spelling of the same name.
      {"C:\\users\\data", "users/data"},
      {"C:\\users\\Data", "users/Data"},
      {"C:\\programme\\M\xdcLLER", "Programme/M\xc3\xbcller"},  // "Ü" matches "ü"
      {"C:\\Programme\\Gr\xf6\xdf\x65", "Programme/Gr\xc3\xb6\xc3\x9f\x65"},
      {"C:\\", ""},
      {"C:\\a*b", nullptr},  // wildcards are no names
      {"C:\\a\\b|c", nullptr},
      {"C:\\a\x01", nullptr},
      {"Q:\\x", nullptr},  // no such drive
      {"\\\\fileserver", nullptr},
      {"\\\\?\\C:\\users", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    const auto host = win::ToHost(c.input);
    if (c.expected == nullptr) {
      EXPECT_FALSE(host.has_value()) << "input: " << c.input;
    } else {
      ASSERT_TRUE(host.has_value()) << "input: " << c.input;
      const fs::path root = fs::canonical(driveC());
      EXPECT_EQ(*host, *c.expected ? root / c.expected : root) << "input: " << c.input;
    }
  }
}

TEST_F(PathsTest, SomeSpellingIsFoundWhenNoneIsExact) {
  const auto host = win::ToHost("C:\\USERS\\DATA");
  ASSERT_TRUE(host.has_value());
  EXPECT_TRUE(host->filename() == "Data" || host->filename() == "data") << *host;
  EXPECT_EQ(*host, *win::ToHost("C:\\users\\dAtA"));  // and always the same one
}

TEST_F(PathsTest, MapsHostPathsToTheDriveThatHoldsThemMostClosely) {
  const fs::path other = tmp_.path() / "other";
  fs::create_directories(other / "x");
  fs::create_directory_symlink(other, prefix() / "dosdevices" / "d:");
  fs::create_directory_symlink(driveC() / "Program Files", prefix() / "dosdevices" / "e:");
  fs::create_directory_symlink(driveC(), tmp_.path() / "link");

  const struct {
    fs::path host;
    const char* expected;
  } cases[] = {
      {driveC() / "users", "C:\\users"},
      {driveC(), "C:\\"},
      {prefix() / "dosdevices" / "c:" / "windows", "C:\\windows"},
      {tmp_.path() / "link" / "users" / "Data", "C:\\users\\Data"},  // through a symlink
      {other / "x" / "new.txt", "D:\\x\\new.txt"},
      {driveC() / "Program Files" / "Halvenor Player II", "E:\\Halvenor Player II"},
      {driveC() / "Programme" / "M\xc3\xbcller", "C:\\Programme\\M\xfcller"},
      {"/etc/hostname", "Z:\\etc\\hostname"},
      {"/", "Z:\\"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(win::FromHost(c.host), c.expected) << "host: " << c.host;
  }
}

TEST_F(PathsTest, UnheldHostPathsFallBackToZEvenWithoutThatDrive) {
  fs::remove(prefix() / "dosdevices" / "z:");
  EXPECT_EQ(win::FromHost("/etc/hostname"), "Z:\\etc\\hostname");
}

TEST_F(PathsTest, RoundTripsBetweenWindowsAndHostPaths) {
  const std::string path = "C:\\Programme\\M\xfcller";
  ASSERT_TRUE(win::CreateDirectory(path + "\\Neu"));
  EXPECT_TRUE(
      fs::is_directory(driveC() / "Programme" / testenv::Utf8Path("M\xc3\xbcller") / "Neu"));
  EXPECT_EQ(win::FromHost(*win::ToHost(path + "\\Neu")), path + "\\Neu");
}

TEST_F(PathsTest, CurrentFolderStartsAtTheRootAndMovesOnlyToFolders) {
  EXPECT_EQ(win::GetCurrentDirectory(), "C:\\");
  EXPECT_FALSE(win::SetCurrentDirectory("C:\\missing"));
  EXPECT_FALSE(win::SetCurrentDirectory("C:\\Program Files\\Halvenor Player II\\qzr2.ini"));
  EXPECT_FALSE(win::SetCurrentDirectory("Q:\\"));
  EXPECT_EQ(win::GetCurrentDirectory(), "C:\\");

  ASSERT_TRUE(win::SetCurrentDirectory("program files"));
  EXPECT_EQ(win::GetCurrentDirectory(), "C:\\program files");
  EXPECT_TRUE(win::FileExists("halvenor player ii\\qzr2.ini"));
  ASSERT_TRUE(win::SetCurrentDirectory(".."));
  EXPECT_EQ(win::GetCurrentDirectory(), "C:\\");
}

TEST_F(PathsTest, UsingAPrefixResetsTheCurrentFolder) {
  ASSERT_TRUE(win::SetCurrentDirectory("C:\\users"));
  win::UsePrefix(prefix());
  EXPECT_EQ(win::GetCurrentDirectory(), "C:\\");
}

TEST(PathTextTest, SplitsPathsAsTheClassLibraryDoes) {
  const struct {
    const char* path;
    const char* filePath;
    const char* fileDir;
    const char* fileName;
  } cases[] = {
      {"C:\\a\\b.txt", "C:\\a\\", "C:\\a", "b.txt"},
      {"C:\\x", "C:\\", "C:\\", "x"},
      {"C:\\a\\", "C:\\a\\", "C:\\a", ""},
      {"C:x", "C:", "C:", "x"},
      {"\\\\x", "\\\\", "\\\\", "x"},
      {"name", "", "", "name"},
      {"D:\\Apps\\Halvenorqzr*.*", "D:\\Apps\\", "D:\\Apps", "Halvenorqzr*.*"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(win::ExtractFilePath(c.path), c.filePath) << c.path;
    EXPECT_EQ(win::ExtractFileDir(c.path), c.fileDir) << c.path;
    EXPECT_EQ(win::ExtractFileName(c.path), c.fileName) << c.path;
  }
}

}  // namespace
