// The distribution folder as the build lays it out: whatever setup.exe, UnzDll.dll and the Qt
// plugins load is either in runtime/ beside them or one of the desktop's own libraries, each
// file finds runtime/lib from where it lies, and the program started from there runs on those
// libraries and plugins alone, whatever else this machine has.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/dist/process.h"
#include "tests/dist/runtime_files.h"
#include "tests/support/test_env.h"

namespace fs = std::filesystem;
using disttest::Distribution;

namespace {

TEST(Runtime, EveryNeededLibraryTravelsAlongOrIsTheDesktops) {
  const fs::path lib = Distribution() / "runtime" / "lib";
  for (const fs::path& file : disttest::DistributionBinaries(Distribution())) {
    SCOPED_TRACE(file.string());
    const disttest::Dynamic dynamic = disttest::ReadDynamic(file);
    const auto resolved = disttest::Resolve(file);
    for (const std::string& name : dynamic.needed) {
      const auto found = resolved.find(name);
      ASSERT_TRUE(found != resolved.end() && !found->second.empty()) << name << " is not found";
      if (disttest::IsDesktopLibrary(name)) {
        EXPECT_FALSE(disttest::IsWithin(found->second, lib)) << name << " is the desktop's";
      } else {
        EXPECT_TRUE(disttest::IsWithin(found->second, lib))
            << name << " is found at " << found->second
            << ", outside runtime/lib, and is none of the desktop's libraries";
      }
    }
  }
}

TEST(Runtime, HoldsEachLibraryUnderItsNameAndOnlyWhatIsNeeded) {
  std::set<std::string> needed;
  for (const fs::path& file : disttest::DistributionBinaries(Distribution())) {
    for (const std::string& name : disttest::ReadDynamic(file).needed) {
      needed.insert(name);
    }
  }
  const auto libraries = disttest::BundledLibraries(Distribution());
  EXPECT_FALSE(libraries.empty());
  for (const fs::path& library : libraries) {
    const std::string name = library.filename().string();
    SCOPED_TRACE(name);
    EXPECT_FALSE(disttest::IsDesktopLibrary(name));
    EXPECT_TRUE(needed.count(name)) << "no binary of the distribution needs it";
    EXPECT_EQ(disttest::ReadDynamic(library).soname, name);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(library)));
  }
}

TEST(Runtime, EachFileFindsTheLibrariesFromWhereItLies) {
  struct Expected {
    fs::path file;
    std::string runPath;
  };
  std::vector<Expected> files = {{Distribution() / "setup.exe", "$ORIGIN/runtime/lib"},
                                 {Distribution() / "UnzDll.dll", "$ORIGIN/runtime/lib"},
                                 {disttest::WizardModule(Distribution()), "$ORIGIN"}};
  for (const fs::path& library : disttest::BundledLibraries(Distribution())) {
    files.push_back({library, "$ORIGIN"});
  }
  for (const fs::path& plugin : disttest::BundledPlugins(Distribution())) {
    files.push_back({plugin, "$ORIGIN/../../lib"});
  }
  for (const Expected& expected : files) {
    EXPECT_EQ(disttest::ReadDynamic(expected.file).runPath, expected.runPath)
        << expected.file.string();
  }
  // The window on X11 and without a display, and the reader of the product's icons.
  for (const char* plugin :
       {"platforms/libqxcb.so", "platforms/libqoffscreen.so", "imageformats/libqico.so"}) {
    EXPECT_TRUE(fs::is_regular_file(Distribution() / "runtime" / "plugins" / plugin)) << plugin;
  }
}

// The command line runs where a desktop's display is missing: setup.exe and every library that
// it loads need none of X11, GL and the fonts. Only the wizard's module, which it loads to show
// the wizard, does.
TEST(Runtime, TheCommandLineNeedsNoDisplayLibraries) {
  const auto isDisplayLibrary = [](const std::string& name) {
    for (const char* stem : {"libX", "libxcb", "libGL", "libEGL", "libOpenGL", "libfontconfig",
                             "libfreetype", "libQt6Gui", "libQt6Widgets"}) {
      if (name.starts_with(stem)) {
        return true;
      }
    }
    return false;
  };
  for (const auto& [name, path] : disttest::Resolve(Distribution() / "setup.exe")) {
    EXPECT_FALSE(isDisplayLibrary(name)) << name << " (" << path << ")";
  }
  bool moduleNeedsThem = false;
  for (const auto& [name, path] : disttest::Resolve(disttest::WizardModule(Distribution()))) {
    moduleNeedsThem = moduleNeedsThem || isDisplayLibrary(name);
  }
  EXPECT_TRUE(moduleNeedsThem);
}

// A user who starts the wizard and leaves it at once finds no new prefix: nothing is made
// before a job starts.
TEST(Runtime, TheWizardMakesNothingBeforeAJobStarts) {
  testenv::TempDir tmp;
  const fs::path prefix = tmp.path() / "new prefix";
  {
    disttest::Background wizard(
        {"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM=offscreen",
         "WINEPREFIX=" + prefix.string(), "HOME=" + (tmp.path() / "home").string(),
         (Distribution() / "setup.exe").string()},
        tmp.path() / "wizard.log");
    ASSERT_TRUE(disttest::WaitFor(wizard, [&] { return disttest::WaitsForEvents(wizard.pid()); }))
        << testenv::ReadFile(tmp.path() / "wizard.log");
  }
  EXPECT_FALSE(fs::exists(prefix));
}

// The wizard, started from dist/ without a display, shows its first page on the offscreen
// platform. Every library that it has mapped then is in dist/ or is the desktop's (or one that
// those pull in); no Qt plugin comes from this machine's Qt.
TEST(Runtime, TheWizardRunsOnTheBundledLibrariesAndPlugins) {
  testenv::TempDir tmp;
  disttest::Background wizard(
      {"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "LD_LIBRARY_PATH", "-u",
       "QT_PLUGIN_PATH", "QT_QPA_PLATFORM=offscreen", "WINEPREFIX=" + (tmp.path() / "p").string(),
       "XDG_DATA_HOME=" + (tmp.path() / "xdg").string(),
       "XDG_CONFIG_HOME=" + (tmp.path() / "config").string(),
       (Distribution() / "setup.exe").string()},
      tmp.path() / "wizard.log");
  const fs::path offscreen = Distribution() / "runtime/plugins/platforms/libqoffscreen.so";
  std::vector<std::string> mapped;
  ASSERT_TRUE(disttest::WaitFor(wizard, [&] {
    mapped = disttest::MappedFiles(wizard.pid());
    return disttest::WaitsForEvents(wizard.pid()) &&
           std::find(mapped.begin(), mapped.end(), fs::canonical(offscreen).string()) !=
               mapped.end();
  })) << testenv::ReadFile(tmp.path() / "wizard.log");

  std::vector<std::string> outside;
  std::set<std::string> pulled;
  for (const std::string& file : mapped) {
    if (file.find(".so") == std::string::npos || disttest::IsWithin(file, Distribution())) {
      continue;
    }
    EXPECT_EQ(file.find("/plugins/"), std::string::npos) << file;
    // glibc's own character set converters
    if (file.find("/gconv/") != std::string::npos) {
      continue;
    }
    outside.push_back(file);
    if (disttest::IsDesktopLibrary(disttest::ReadDynamic(file).soname)) {
      for (const auto& [name, path] : disttest::Resolve(file)) {
        pulled.insert(name);
      }
    }
  }
  EXPECT_FALSE(outside.empty());
  for (const std::string& file : outside) {
    const std::string name = disttest::ReadDynamic(file).soname;
    EXPECT_TRUE(disttest::IsDesktopLibrary(name) || pulled.count(name))
        << file << " comes from this machine and is none of the desktop's libraries";
  }
}

// Plugins come from runtime/plugins alone: not from folders beside the program, where anyone who
// can write to the distribution's folder could drop one, nor from the folders that Qt's
// environment variables name.
TEST(Runtime, PluginsComeFromTheBundledFolderAlone) {
  testenv::TempDir tmp;
  const fs::path copy = tmp.path() / "dist";
  fs::create_directories(copy);
  for (const char* file : {"setup.exe", "UnzDll.dll", "qzrinst.ilb"}) {
    fs::copy_file(Distribution() / file, copy / file);
  }
  fs::create_directory_symlink(Distribution() / "runtime", copy / "runtime");
  const fs::path planted = tmp.path() / "planted";
  for (const fs::path& folder : {copy / "platforms", copy / "platformthemes", copy / "styles",
                                 planted / "platforms", planted / "platformthemes"}) {
    fs::create_directories(folder);
  }
  disttest::Background wizard(
      {"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM=offscreen",
       "QT_DEBUG_PLUGINS=1", "QT_PLUGIN_PATH=" + planted.string(),
       "QT_QPA_PLATFORM_PLUGIN_PATH=" + (planted / "platforms").string(),
       "WINEPREFIX=" + (tmp.path() / "p").string(),
       "XDG_DATA_HOME=" + (tmp.path() / "xdg").string(),
       "XDG_CONFIG_HOME=" + (tmp.path() / "config").string(), (copy / "setup.exe").string()},
      tmp.path() / "wizard.log");
  ASSERT_TRUE(disttest::WaitFor(wizard, [&] { return disttest::WaitsForEvents(wizard.pid()); }))
      << testenv::ReadFile(tmp.path() / "wizard.log");
  const std::string log = testenv::ReadFile(tmp.path() / "wizard.log");
  const std::string bundled = (copy / "runtime" / "plugins").string();
  int checked = 0;
  for (std::size_t at = log.find("checking directory path \""); at != std::string::npos;
       at = log.find("checking directory path \"", at + 1)) {
    const std::size_t start = at + std::string("checking directory path \"").size();
    const std::string folder = log.substr(start, log.find('"', start) - start);
    EXPECT_TRUE(folder.starts_with(bundled)) << folder;
    ++checked;
  }
  EXPECT_GT(checked, 0) << log;
}

}  // namespace
