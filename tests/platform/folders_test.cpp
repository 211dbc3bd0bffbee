// The prefix skeleton, drives, special folders and the program's own path.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "platform/files.h"
#include "platform/folders.h"
#include "platform/paths.h"
#include "platform/prefix.h"
#include "tests/support/test_env.h"

namespace fs = std::filesystem;

namespace {

using FoldersTest = testenv::PrefixTest;

TEST_F(FoldersTest, AFreshPrefixGetsDrivesAndTheUsualFolders) {
  // The C: link is relative to dosdevices, so it follows the prefix if the prefix moves. Z: is the
  // host root.
  EXPECT_EQ(fs::read_symlink(prefix() / "dosdevices" / "c:"), "../drive_c");
  EXPECT_EQ(fs::read_symlink(prefix() / "dosdevices" / "z:"), "/");
  // DriveRoot resolves the link, so it is compared with the canonical form. The letter may be
  // given in either case. An unmapped letter, or a character that is not a letter, gives no root.
  EXPECT_EQ(win::DriveRoot('c'), fs::canonical(driveC()));
  EXPECT_EQ(win::DriveRoot('Z'), fs::path("/"));
  EXPECT_FALSE(win::DriveRoot('q').has_value());
  EXPECT_FALSE(win::DriveRoot('1').has_value());

  // The special folder is dereferenced directly, because CSIDL_PROGRAMS always has a value, as
  // checked below.
  for (const std::string& folder :
       {win::GetWindowsDirectory(), win::GetSystemDirectory(), win::GetTempPath(),
        std::string("C:\\Program Files"), *win::GetSpecialFolderLocation(win::CSIDL_PROGRAMS)}) {
    EXPECT_TRUE(win::DirectoryExists(folder)) << folder;
  }
}

TEST_F(FoldersTest, AnExistingPrefixIsUsedAsItStands) {
  // This prefix holds only a C: link to another folder. UsePrefix adds neither drive_c nor Z:, C:
  // follows the link, and no Windows folder is made there.
  const fs::path other = tmp_.path() / "existing";
  fs::create_directories(other / "dosdevices");
  fs::create_directories(other / "elsewhere");
  fs::create_directory_symlink("../elsewhere", other / "dosdevices" / "c:");
  win::UsePrefix(other);
  EXPECT_FALSE(fs::exists(other / "drive_c"));
  EXPECT_FALSE(fs::exists(other / "dosdevices" / "z:"));
  EXPECT_EQ(win::DriveRoot('C'), fs::canonical(other / "elsewhere"));
  EXPECT_FALSE(win::DirectoryExists(win::GetWindowsDirectory()));
}

TEST_F(FoldersTest, NamesTheFoldersWhereWineKeepsThem) {
  // The profile folder is built from UserName, so these paths follow the user running the test.
  const std::string profile = "C:\\users\\" + win::UserName();
  EXPECT_EQ(win::GetTempPath(), profile + "\\Temp\\");
  EXPECT_EQ(win::GetWindowsDirectory(), "C:\\windows");
  EXPECT_EQ(win::GetSystemDirectory(), "C:\\windows\\system32");
  EXPECT_EQ(win::GetSpecialFolderLocation(win::CSIDL_PROGRAMS),
            profile + "\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs");
  EXPECT_EQ(win::GetSpecialFolderLocation(win::CSIDL_STARTMENU),
            profile + "\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu");
  EXPECT_EQ(win::GetSpecialFolderLocation(win::CSIDL_APPDATA), profile + "\\AppData\\Roaming");
  // An id the layer does not know gives no folder.
  EXPECT_FALSE(win::GetSpecialFolderLocation(0x7777).has_value());
  EXPECT_FALSE(win::UserName().empty());
}

TEST_F(FoldersTest, TheProgramPathIsItsWindowsForm) {
  // /proc/self/exe is the running test binary. Its Windows form goes through Z:, which maps the
  // host root.
  const fs::path self = fs::read_symlink("/proc/self/exe");
  EXPECT_EQ(win::ModuleHostPath(), self);
  EXPECT_EQ(win::GetModuleFileName(), win::FromHost(self));
  EXPECT_EQ(win::GetModuleFileName().substr(0, 3), "Z:\\");

  const fs::path installed = driveC() / "Program Files" / "Halvenor Player II" / "setup.exe";
  // After SetModulePath, both the host path and the Windows form report the given file. Under
  // drive_c that form starts with "C:\".
  win::SetModulePath(installed);
  EXPECT_EQ(win::ModuleHostPath(), installed);
  EXPECT_EQ(win::GetModuleFileName(), "C:\\Program Files\\Halvenor Player II\\setup.exe");

  win::UsePrefix(prefix());  // a new prefix forgets the stand-in path
  // Switching prefix drops the path given to SetModulePath, so the binary's own path returns.
  EXPECT_EQ(win::ModuleHostPath(), self);
}

// The layer's state is made on first use, so these run in a fresh copy of the test program
// ("threadsafe" death tests re-execute it) with the environment they set up.
int InFreshProcess(const std::function<bool(const fs::path&)>& check) {
  // The inner block ends TempDir, removing its folder before the exit code is returned. The code
  // is 0 only if check held, and EXPECT_EXIT expects 0.
  bool passed = false;
  {
    testenv::TempDir tmp;
    passed = check(tmp.path());
  }
  return passed ? 0 : 1;
}

// The prefix is named at once and made only when a job asks for it; until then its drives C:
// and Z: read as its skeleton's would.
TEST(PrefixDeathTest, ComesFromWineprefixOrTheHomeFolder) {
  // The "threadsafe" style re-executes the binary, so the layer is first used inside the child,
  // after the environment below is set.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(InFreshProcess([](const fs::path& tmp) {
                setenv("WINEPREFIX", (tmp / "wp").c_str(), 1);
                // Naming the prefix creates nothing on disk. Z: and ToHost already answer before
                // MakePrefix.
                const bool named = win::Prefix() == tmp / "wp" && !fs::exists(tmp / "wp") &&
                                   !win::PrefixMade() && win::DriveRoot('Z') == fs::path("/") &&
                                   win::ToHost("Z:\\tmp") == fs::path("/tmp");
                return named && win::MakePrefix() && win::PrefixMade() &&
                       fs::is_symlink(tmp / "wp/dosdevices/c:");
              })),
              testing::ExitedWithCode(0), "");
  EXPECT_EXIT(std::exit(InFreshProcess([](const fs::path& tmp) {
                // With WINEPREFIX unset, the prefix is .wine in HOME.
                unsetenv("WINEPREFIX");
                setenv("HOME", tmp.c_str(), 1);
                return win::Prefix() == tmp / ".wine" && !fs::exists(tmp / ".wine") &&
                       win::MakePrefix() && fs::is_directory(tmp / ".wine/drive_c");
              })),
              testing::ExitedWithCode(0), "");
}

TEST(PrefixDeathTest, TheCurrentFolderStartsAsTheHostsWorkingFolder) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(InFreshProcess([](const fs::path& tmp) {
                setenv("WINEPREFIX", (tmp / "wp").c_str(), 1);
                const fs::path work = tmp / "wp/drive_c/users/Work";
                fs::create_directories(work);
                // The host working folder is inside drive_c before the layer's first use, so
                // GetCurrentDirectory reports its "C:\" form.
                const bool moved = chdir(work.c_str()) == 0;
                const bool ok = moved && win::GetCurrentDirectory() == "C:\\users\\Work";
                // The process leaves the folder before TempDir removes it. ok was computed first,
                // so the result still stands.
                return chdir("/") == 0 && ok;
              })),
              testing::ExitedWithCode(0), "");
}

}  // namespace
