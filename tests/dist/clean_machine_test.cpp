// The distribution on a machine that has none of the build's libraries: a Debian 12 root made by
// debootstrap with nothing but a desktop's own libraries, made once and kept in the build folder.
// dist/ is copied into it and runs there under chroot: the unattended installation, the removal
// by the installed copy, the wizard's window on X11 and without a display, and the command line
// with the display's libraries taken away.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/dist/process.h"
#include "tests/support/test_env.h"
#include "wizard/application.h"

namespace fs = std::filesystem;

namespace {

// The desktop's libraries by their Debian packages (cmake/DesktopLibraries.cmake names the
// files); debootstrap adds what they depend on.
const char kDesktopPackages[] =
    "libx11-6,libx11-xcb1,libxcb1,libgl1,libegl1,libopengl0,libfontconfig1,libfreetype6";

// Whether anything is mounted at or below `folder`: such a tree is never removed.
bool HoldsMounts(const fs::path& folder) {
  std::ifstream mounts("/proc/self/mounts");
  std::string device, point, rest;
  while (mounts >> device >> point && std::getline(mounts, rest)) {
    if (point.rfind(folder.string(), 0) == 0) {
      return true;
    }
  }
  return false;
}

std::string LastLines(const std::string& text, int count) {
  auto at = text.size();
  while (count-- > 0 && at != std::string::npos && at > 0) {
    at = text.rfind('\n', at - 1);
  }
  return at == std::string::npos ? text : text.substr(at + 1);
}

struct RootState {
  bool ready = false;
  bool skip = false;  // no fault of the program: the machine cannot make a root
  std::string why;
};

// The root, made when the build folder does not hold one for these packages yet.
RootState MakeRoot(const fs::path& root) {
  if (geteuid() != 0) {
    return {false, true, "making and entering a Debian root needs root"};
  }
  const fs::path stamp = root / ".qzr-desktop-packages";
  if (testenv::ReadFile(stamp) == kDesktopPackages) {
    return {true, false, ""};
  }
  std::string output;
  if (kit::Run({"debootstrap", "--version"}, &output) != 0) {
    return {false, true, "debootstrap is not installed"};
  }
  const fs::path fresh = root.string() + ".new";
  for (const fs::path& old : {root, fresh}) {
    if (HoldsMounts(old)) {
      return {false, false, old.string() + " has file systems mounted in it"};
    }
    fs::remove_all(old);
  }
  const int code =
      kit::Run({"debootstrap", "--variant=minbase", std::string("--include=") + kDesktopPackages,
                "bookworm", fresh.string()},
               &output);
  if (code != 0) {
    const bool unreachable = output.find("Failed getting release file") != std::string::npos ||
                             output.find("Couldn't download") != std::string::npos ||
                             output.find("Temporary failure resolving") != std::string::npos;
    return {false, unreachable,
            std::string(unreachable ? "debootstrap cannot reach a Debian mirror"
                                    : "debootstrap failed") +
                " (exit code " + std::to_string(code) + "):\n" + LastLines(output, 5)};
  }
  // The packages that it fetched are of no further use.
  for (const auto& entry : fs::directory_iterator(fresh / "var/cache/apt/archives")) {
    if (entry.path().extension() == ".deb") {
      fs::remove(entry.path());
    }
  }
  fs::rename(fresh, root);
  testenv::WriteFile(stamp, kDesktopPackages);
  return {true, false, ""};
}

class CleanDebian : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { state_ = MakeRoot(QZR_CLEAN_ROOT); }

  void SetUp() override {
    if (!state_.ready) {
      if (state_.skip) {
        GTEST_SKIP() << "Skipped, no clean Debian root: " << state_.why;
      }
      FAIL() << "Cannot make the clean Debian root: " << state_.why;
    }
    std::string pattern = Root().string() + "/tmp/qzr-XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern.data()));
    inside_ = "/" + fs::path(pattern).lexically_relative(Root()).string();
    fs::create_directories(Host("/home"));
    fs::copy(QZR_DIST_DIR, Host("/dist"), fs::copy_options::recursive);
  }

  void TearDown() override {
    if (!inside_.empty()) {
      fs::remove_all(Host(""));
    }
  }

  static fs::path Root() { return QZR_CLEAN_ROOT; }
  // The host path of a path inside the test's folder of the root ("/dist/setup.exe").
  fs::path Host(const std::string& path) const { return Root() / (inside_.substr(1) + path); }
  std::string Inside(const std::string& path) const { return inside_ + path; }

  // A command line that runs `argv` inside the root, with no environment but a user's own and
  // `environment`; /proc is mounted there for it alone.
  std::vector<std::string> Chroot(const std::vector<std::string>& argv,
                                  const std::vector<std::string>& environment = {}) const {
    std::vector<std::string> command = {"unshare",
                                        "--mount-proc=" + (Root() / "proc").string(),
                                        "chroot",
                                        Root().string(),
                                        "/usr/bin/env",
                                        "-i",
                                        "HOME=" + Inside("/home"),
                                        "USER=root",
                                        "PATH=/usr/bin:/bin",
                                        "LC_ALL=C.UTF-8",
                                        "WINEPREFIX=" + Inside("/prefix")};
    command.insert(command.end(), environment.begin(), environment.end());
    command.insert(command.end(), argv.begin(), argv.end());
    return command;
  }
  int RunInside(const std::vector<std::string>& argv, std::string* output) const {
    return kit::Run(Chroot(argv), output);
  }

  static RootState state_;
  std::string inside_;
};

RootState CleanDebian::state_;

// The three files alone: the root really lacks what the build's machine has.
TEST_F(CleanDebian, TheProgramAloneDoesNotStart) {
  fs::create_directories(Host("/bare"));
  for (const char* name : {"setup.exe", "qzrinst.ilb", "UnzDll.dll"}) {
    fs::copy_file(Host("/dist") / name, Host("/bare") / name);
  }
  std::string output;
  EXPECT_EQ(RunInside({Inside("/bare/setup.exe"), "/VERYSILENT"}, &output), 127);
  EXPECT_NE(output.find("error while loading shared libraries"), std::string::npos) << output;
}

TEST_F(CleanDebian, InstallsAndTheInstalledCopyRemoves) {
  std::string output;
  ASSERT_EQ(
      RunInside({Inside("/dist/setup.exe"), "/VERYSILENT", "/DIR=C:\\Apps\\Halvenor"}, &output), 0)
      << output;
  const fs::path installed = Host("/prefix/drive_c/Apps/Halvenor");
  for (const char* name : {"qzr2.ini", "qzr2.exe", "setup.exe", "UnzDll.dll", "qzrinst.ilb"}) {
    EXPECT_TRUE(fs::is_regular_file(installed / name)) << name;
  }
  const fs::path menu = Host("/home/.local/share/applications/wine/Programs/Halvenor Player II");
  EXPECT_TRUE(fs::exists(menu / "Halvenor Player II.desktop"));
  // The menu's icons are read from the product's programs by the bundled ICO plugin.
  std::vector<fs::path> icons;
  for (const auto& entry :
       fs::recursive_directory_iterator(Host("/home/.local/share/icons/hicolor"))) {
    if (entry.path().extension() == ".png") {
      icons.push_back(entry.path());
    }
  }
  EXPECT_FALSE(icons.empty());

  // The installed copy runs from the runtime that the installation copied beside it, and takes
  // it away with the product.
  EXPECT_TRUE(fs::is_regular_file(installed / "runtime/lib/libQt6Core.so.6"));
  ASSERT_EQ(
      RunInside({Inside("/prefix/drive_c/Apps/Halvenor/setup.exe"), "/UNINSTALL", "/VERYSILENT"},
                &output),
      0)
      << output;
  // Nothing of the product is left, not even its folder.
  EXPECT_FALSE(fs::exists(installed));
  EXPECT_TRUE(fs::exists(installed.parent_path()));
  EXPECT_FALSE(fs::exists(menu));
  EXPECT_FALSE(
      fs::exists(Host("/prefix/drive_c/users/root/AppData/Roaming/Microsoft/Windows/"
                      "Start Menu/Programs/Halvenor Player II")));
}

// As a server without X11, GL and fonts: each of those libraries in the root gives the loader
// nothing, with /dev/null mounted over it in a mount namespace of this run's own.
std::vector<std::string> WithoutDisplayLibraries(const fs::path& root,
                                                 const std::vector<std::string>& command) {
  std::string script;
  for (const auto& entry : fs::directory_iterator(root / "usr/lib/x86_64-linux-gnu")) {
    const std::string name = entry.path().filename().string();
    bool display = false;
    for (const char* stem :
         {"libX", "libxcb", "libGL", "libEGL", "libOpenGL", "libfontconfig", "libfreetype"}) {
      display = display || name.starts_with(stem);
    }
    if (display && entry.is_regular_file() && !entry.is_symlink()) {
      script += "mount --bind /dev/null '" + entry.path().string() + "' && ";
    }
  }
  std::vector<std::string> argv = {"unshare", "--mount", "--propagation",        "private",
                                   "sh",      "-c",      script + "exec \"$@\"", "sh"};
  argv.insert(argv.end(), command.begin(), command.end());
  return argv;
}

// On a machine without a display's libraries the command line installs and removes, with the
// menu entries' standard icons, and the wizard says what it lacks.
TEST_F(CleanDebian, TheCommandLineRunsWithoutTheDisplayLibraries) {
  const auto run = [&](const std::vector<std::string>& argv, std::string* output,
                       const std::vector<std::string>& environment = {}) {
    return kit::Run(WithoutDisplayLibraries(Root(), Chroot(argv, environment)), output);
  };
  std::string output;
  ASSERT_EQ(run({Inside("/dist/setup.exe"), "/?"}, &output), 0) << output;
  EXPECT_NE(output.find("Usage: setup.exe"), std::string::npos) << output;

  // The loader would show the wizard's module missing its libraries.
  EXPECT_EQ(run({Inside("/dist/setup.exe")}, &output, {"QT_QPA_PLATFORM=offscreen"}), 1);
  EXPECT_NE(output.find("the setup wizard cannot start: "), std::string::npos) << output;
  EXPECT_NE(output.find("setup.exe /SILENT"), std::string::npos) << output;

  ASSERT_EQ(run({Inside("/dist/setup.exe"), "/VERYSILENT", "/DIR=C:\\Apps\\Halvenor",
                 "/LOG=" + Inside("/install.log")},
                &output),
            0)
      << output;
  const fs::path installed = Host("/prefix/drive_c/Apps/Halvenor");
  EXPECT_TRUE(fs::is_regular_file(installed / "qzr2.exe"));
  EXPECT_NE(testenv::ReadFile(Host("/install.log")).find("The menu entries show standard icons: "),
            std::string::npos);
  ASSERT_EQ(run({Inside("/prefix/drive_c/Apps/Halvenor/setup.exe"), "/UNINSTALL", "/VERYSILENT"},
                &output),
            0)
      << output;
  EXPECT_FALSE(fs::exists(installed));
}

// Whether a top-level window of the program is mapped on the display: xwininfo names each
// window with its class, whose second part is the application's title.
bool WindowShown(const std::string& display) {
  std::string tree;
  if (kit::Run({"xwininfo", "-display", display, "-root", "-tree"}, &tree) != 0) {
    return false;
  }
  const std::string mark = std::string("\"") + ApplicationTitle + "\")";
  std::istringstream lines(tree);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string id;
    std::string window;
    if (line.find(mark) != std::string::npos && words >> id &&
        kit::Run({"xwininfo", "-display", display, "-id", id}, &window) == 0 &&
        window.find("Map State: IsViewable") != std::string::npos) {
      return true;
    }
  }
  return false;
}

TEST_F(CleanDebian, TheWizardStartsOnX11AndWithoutADisplay) {
  const struct {
    const char* platform;
    const char* plugin;
  } platforms[] = {{"xcb", "libqxcb.so"}, {"offscreen", "libqoffscreen.so"}};
  for (const auto& row : platforms) {
    SCOPED_TRACE(row.platform);
    const bool onX11 = std::string(row.platform) == "xcb";
    std::unique_ptr<disttest::VirtualScreen> screen;
    std::vector<std::string> environment = {std::string("QT_QPA_PLATFORM=") + row.platform};
    if (onX11) {
      screen = std::make_unique<disttest::VirtualScreen>(Host("/xvfb.log"));
      if (screen->display().empty()) {
        ADD_FAILURE() << "Xvfb did not start: " << testenv::ReadFile(Host("/xvfb.log"));
        continue;
      }
      // The server listens on an abstract socket too, which the root reaches without its file.
      environment.push_back("DISPLAY=" + screen->display());
    }
    disttest::Background wizard(Chroot({Inside("/dist/setup.exe")}, environment),
                                Host("/wizard.log"));
    const std::string plugin =
        fs::canonical(Host("/dist/runtime/plugins/platforms") / row.plugin).string();
    const bool started = disttest::WaitFor(wizard, [&] {
      const auto mapped = disttest::MappedFiles(wizard.pid());
      const bool loaded = std::find(mapped.begin(), mapped.end(), plugin) != mapped.end();
      return loaded &&
             (onX11 ? WindowShown(screen->display()) : disttest::WaitsForEvents(wizard.pid()));
    });
    EXPECT_TRUE(started) << testenv::ReadFile(Host("/wizard.log"));
  }
}

}  // namespace
