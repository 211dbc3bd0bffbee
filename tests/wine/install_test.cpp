// The installed product under Wine: the setup program installs into a booted Wine prefix, and
// Windows' own readers, run by Wine, take what it wrote: the player reads its settings file,
// the shell reads the links, and the profile service reads the keys. Wine's list of programs
// shows the product and opens its removal; then Wine finds none of the files and links that
// the removal took. And an installation into a prefix that Wine has not made boots it first.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/codepage.h"
#include "platform/folders.h"
#include "platform/msgbox.h"
#include "protect/product_defaults.h"
#include "tests/support/wizard_driver.h"
#include "tests/wine/wine_prefix.h"
#include "wizard/form.h"

namespace fs = std::filesystem;
using Lines = std::vector<std::pair<std::string, std::string>>;

namespace {

// The fourteen settings as the installation means to write them for destination D (in the
// system code page), in the order of the file.
Lines Settings(const std::string& d) {
  return {{"CDROMVideo", d + "\\back05.avi"},
          {"Audio video_path", d + "\\back05.avi"},
          {"CDROMBack", "3"},
          {"VServer Name", DefaultVServerName},
          {"VServer Port", "3030"},
          {"Install", d + "\\"},
          {"Font name", "Arial"},
          {"Background color", "0"},
          {"Border color", "0"},
          {"Color 1", "16777215"},
          {"Color 2", "255"},
          {"Font width", "19"},
          {"Font height", "47"},
          {"Transparent", "1"}};
}

struct Shortcut {
  const char* name;
  const char* target;
};

const Shortcut kShortcuts[] = {
    {"Setup", "setup.exe"}, {"Halvenor Player II", "qzr2.exe"}, {"Halvenor Editor II", "qze.exe"},
    {"Help", "qzr2.hlp"},   {"Release notes", "release.txt"},   {"Readme", "readme.txt"}};

// What a shell reads from the link of one shortcut into D: none of the six targets contains
// "\qzr.exe", so each carries its own target as icon.
Lines LinkAsMeant(const std::string& file, const std::string& d, const Shortcut& shortcut) {
  const std::string target = d + "\\" + shortcut.target;
  return {{"link", file},
          {"path", target},
          {"arguments", ""},
          {"workdir", d + "\\"},
          {"description", shortcut.name},
          {"icon", target},
          {"iconindex", "0"}};
}

std::string Show(const Lines& lines) {
  std::string text;
  for (const auto& [name, value] : lines) {
    text += "  " + win::AnsiToUtf8(name) + "=" + win::AnsiToUtf8(value) + "\n";
  }
  return text;
}

std::string Show(const winetest::Output& output) {
  return "exit code " + std::to_string(output.exitCode) + "\nstdout:\n" + output.out +
         "\nstderr:\n" + output.err;
}

// The command line of a desktop entry's Exec key, as a launcher reads it: the string's own
// escapes first, then arguments split at spaces, with quoted ones taking \" \` \$ \\.
std::vector<std::string> ExecArguments(const fs::path& entry) {
  std::string exec;
  const std::string text = testenv::ReadFile(entry);
  const std::size_t at = text.find("\nExec=");
  if (at == std::string::npos) {
    return {};
  }
  const std::string raw = text.substr(at + 6, text.find('\n', at + 6) - at - 6);
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\\' && i + 1 < raw.size()) {
      const char next = raw[++i];
      exec += next == 's' ? ' ' : next == 'n' ? '\n' : next == 't' ? '\t' : next;
    } else {
      exec += raw[i];
    }
  }
  std::vector<std::string> arguments;
  std::string current;
  bool quoted = false;
  bool any = false;
  for (std::size_t i = 0; i < exec.size(); ++i) {
    const char c = exec[i];
    if (quoted && c == '\\' && i + 1 < exec.size()) {
      current += exec[++i];
    } else if (c == '"') {
      quoted = !quoted;
      any = true;
    } else if (c == ' ' && !quoted) {
      if (any || !current.empty()) {
        arguments.push_back(current);
      }
      current.clear();
      any = false;
    } else {
      current += c;
    }
  }
  if (any || !current.empty()) {
    arguments.push_back(current);
  }
  return arguments;
}

// The process of the top-level window whose title this is, on the display: xwininfo names each
// window with its title, and xprop reads the process that the window's toolkit gave it. 0 while
// there is none.
pid_t WindowProcess(const std::string& display, const std::string& title) {
  const winetest::Output tree =
      winetest::RunProgram({"xwininfo", "-display", display, "-root", "-tree"});
  std::istringstream lines(tree.out);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string id;
    if (line.find("\"" + title + "\"") == std::string::npos || !(words >> id)) {
      continue;
    }
    const winetest::Output property =
        winetest::RunProgram({"xprop", "-display", display, "-id", id, "_NET_WM_PID"});
    const std::size_t equals = property.out.find(" = ");
    if (equals != std::string::npos) {
      return static_cast<pid_t>(std::stol(property.out.substr(equals + 3)));
    }
  }
  return 0;
}

// Destinations as typed into the form, written here in UTF-8.
class WineInstallTest : public winetest::WinePrefixTest,
                        public ::testing::WithParamInterface<const char*> {
 protected:
  // D in the system code page, as the program and the Windows programs hold it.
  std::string Destination() const { return win::Utf8ToAnsi(GetParam()); }

  // Runs a Windows program with arguments in the system code page, as the Windows side
  // holds them; the host command line carries them in UTF-8.
  winetest::Output RunAnsi(const std::vector<std::string>& argv) {
    std::vector<std::string> utf8;
    for (const auto& argument : argv) {
      utf8.push_back(win::AnsiToUtf8(argument));
    }
    return wine().Run(utf8);
  }

  // What winread prints for these arguments.
  Lines WineRead(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), QZR_WINREAD);
    const winetest::Output output = RunAnsi(arguments);
    EXPECT_EQ(output.exitCode, 0) << Show(output);
    return winetest::ParseLines(output.out);
  }

  win::ScopedMessageRecorder boxes;
};

TEST_P(WineInstallTest, WindowsReadsWhatTheInstallationWroteAndNotWhatTheRemovalTook) {
  const std::string d = Destination();
  win::SetModulePath(fs::path(QZR_DIST_DIR) / "setup.exe");
  const std::string group = testenv::Install(d)->GroupFolder;
  ASSERT_EQ(boxes.ids(), (testenv::Ids{win::MsgId::Installed}));

  // The program group is in Wine's Start-menu Programs folder, and the working folder in
  // Wine's temporary folder.
  const std::string name = "\\Halvenor Player II\\";
  ASSERT_GT(group.size(), name.size());
  EXPECT_EQ(group.substr(group.size() - name.size()), name);
  EXPECT_EQ(WineRead({"folders"}), (Lines{{"programs", group.substr(0, group.size() - name.size())},
                                          {"temp", win::GetTempPath()}}));

  // The installed player reads every setting as written, and Wine finds the video it names.
  const std::string dump = Scratch("dump.txt");
  const winetest::Output player = RunAnsi({d + "\\qzr2.exe", "/dump", dump});
  ASSERT_EQ(player.exitCode, 0) << Show(player);
  const Lines settings = winetest::ParseLines(testenv::ReadFile(tmp_.path() / "dump.txt"));
  EXPECT_EQ(settings, Settings(d)) << "the player read:\n" << Show(settings);
  EXPECT_EQ(WineRead({"exists", d + "\\back05.avi"}), (Lines{{d + "\\back05.avi", "1"}}));

  // The desktop menu's entry starts the same player through Wine, in this prefix.
  const fs::path entries =
      fs::path(std::getenv("XDG_DATA_HOME")) / "applications/wine/Programs/Halvenor Player II";
  std::vector<std::string> exec = ExecArguments(entries / "Halvenor Player II.desktop");
  ASSERT_GE(exec.size(), 4u);
  EXPECT_EQ(exec[0], "env");
  EXPECT_EQ(exec[1], "WINEPREFIX=" + wine().path().string());
  EXPECT_EQ(exec[2], "wine");
  EXPECT_EQ(exec[3], win::AnsiToUtf8(d + "\\qzr2.exe"));
  const std::string menuDump = Scratch("menu-dump.txt");
  exec.push_back("/dump");
  exec.push_back(win::AnsiToUtf8(menuDump));
  const winetest::Output fromMenu = winetest::RunProgram(exec);
  ASSERT_EQ(fromMenu.exitCode, 0) << Show(fromMenu);
  EXPECT_EQ(winetest::ParseLines(testenv::ReadFile(tmp_.path() / "menu-dump.txt")), Settings(d));

  // The profile service of another program reads the same.
  std::vector<std::string> keys = {"ini", d + "\\qzr2.ini", "Options"};
  for (const auto& [key, value] : Settings(d)) {
    keys.push_back(key);
  }
  const Lines profile = WineRead(keys);
  EXPECT_EQ(profile, Settings(d)) << "GetPrivateProfileStringA read:\n" << Show(profile);

  // The shell reads each link as the program meant it, and its target is there.
  std::vector<std::string> links = {"lnk"}, targets = {"exists"};
  Lines meant, present;
  for (const Shortcut& shortcut : kShortcuts) {
    const std::string file = group + shortcut.name + ".LNK";
    links.push_back(file);
    const Lines link = LinkAsMeant(file, d, shortcut);
    meant.insert(meant.end(), link.begin(), link.end());
    targets.push_back(d + "\\" + shortcut.target);
    present.emplace_back(targets.back(), "1");
  }
  const Lines read = WineRead(links);
  EXPECT_EQ(read, meant) << "IShellLinkA read:\n" << Show(read);
  EXPECT_EQ(WineRead(targets), present);

  // Wine's list of installed programs shows the product with its publisher and icon.
  const winetest::Output listed = wine().Run({"uninstaller", "--list"});
  EXPECT_NE(listed.out.find("Halvenor Player II|||Halvenor Player II"), std::string::npos)
      << Show(listed);
  // The key as Wine exports it (UTF-16, with "\" and '"' escaped), whatever the console's code
  // page.
  const winetest::Output exported = wine().Run(
      {"reg", "export",
       "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Halvenor Player II",
       win::AnsiToUtf8(Scratch("key.reg")), "/y"});
  ASSERT_EQ(exported.exitCode, 0) << Show(exported);
  const std::string bytes = testenv::ReadFile(tmp_.path() / "key.reg");
  std::u16string wide;
  for (std::size_t at = 2; at + 1 < bytes.size(); at += 2) {
    wide += static_cast<char16_t>(static_cast<unsigned char>(bytes[at]) |
                                  static_cast<unsigned char>(bytes[at + 1]) << 8);
  }
  const std::string key = win::AnsiToUtf8(win::WideToAnsi(wide));
  std::string folder;
  for (const char c : win::AnsiToUtf8(d)) {
    folder += c == '\\' ? std::string("\\\\") : std::string(1, c);
  }
  const std::string setup = "\"\\\"" + folder + "\\\\setup.exe\\\" /UNINSTALL";
  for (const std::string& value : {"\"Publisher\"=\"" + std::string(ProductPublisher) + "\"\r\n",
                                   "\"DisplayIcon\"=\"" + folder + "\\\\qzr2.exe,0\"\r\n",
                                   "\"UninstallString\"=" + setup + "\"\r\n",
                                   "\"QuietUninstallString\"=" + setup + " /VERYSILENT\"\r\n"}) {
    EXPECT_NE(key.find(value), std::string::npos) << value << "\n" << key;
  }

  // Its "Remove" opens the installed copy's wizard at its removal page; leaving it there changes
  // nothing.
  if (const char* display = std::getenv("DISPLAY"); display && *display) {
    const char* offscreen = std::getenv("QT_QPA_PLATFORM");
    const std::string platform = offscreen ? offscreen : "";
    unsetenv("QT_QPA_PLATFORM");
    const winetest::Output removing = wine().Run({"uninstaller", "--remove", "Halvenor Player II"});
    if (offscreen) {
      setenv("QT_QPA_PLATFORM", platform.c_str(), 1);
    }
    EXPECT_EQ(removing.exitCode, 0) << Show(removing);
    pid_t wizard = 0;
    for (int wait = 0; wait < 600 && wizard == 0; ++wait) {
      wizard = WindowProcess(display, "Uninstalling Halvenor Player II");
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_NE(wizard, 0) << "no window of the wizard's removal page";
    kill(wizard, SIGTERM);
    EXPECT_TRUE(fs::exists(Host(d + "\\qzr2.ini")));
  }

  // The quiet string removes it without a window, as a deployment tool runs it.
  const winetest::Output removed =
      winetest::RunProgram({Host(d + "\\setup.exe").string(), "/UNINSTALL", "/VERYSILENT"},
                           {"WINEPREFIX=" + wine().path().string()});
  EXPECT_EQ(removed.exitCode, 0) << Show(removed);
  EXPECT_EQ(wine().Run({"uninstaller", "--list"}).out.find("Halvenor Player II"),
            std::string::npos);
  std::vector<std::string> gone = {"exists"};
  Lines absent;
  for (const char* name : {"qzr2.exe", "qze.exe", "qzr2.ini", "qzr2i.ico", "UnzDll.dll"}) {
    gone.push_back(d + "\\" + name);
  }
  for (std::size_t i = 1; i < links.size(); ++i) {
    gone.push_back(links[i]);
  }
  for (std::size_t i = 1; i < gone.size(); ++i) {
    absent.emplace_back(gone[i], "0");
  }
  EXPECT_EQ(WineRead(gone), absent);
  // Nothing of the product is left, not even its folder.
  EXPECT_FALSE(fs::exists(Host(d)));
  EXPECT_FALSE(fs::exists(Host(group)));
  EXPECT_FALSE(fs::exists(entries));
}

// A user's first installation, into a prefix that Wine has not made yet: Wine boots it first,
// so that the product lands in a real prefix and stands in Wine's list.
TEST(WineBoot, AnInstallationIntoANewPrefixBootsItAndIsListed) {
  if (const std::string missing = winetest::WineMissing(); !missing.empty()) {
    GTEST_SKIP() << missing;
  }
  testenv::TempDir tmp;
  const fs::path prefix = tmp.path() / "new prefix";
  const std::vector<std::string> environment = {
      "WINEPREFIX=" + prefix.string(), "HOME=" + (tmp.path() / "home").string(),
      "XDG_DATA_HOME=" + (tmp.path() / "xdg").string(),
      "XDG_CONFIG_HOME=" + (tmp.path() / "config").string(), "WINEDEBUG=-all"};
  const winetest::Output installed = winetest::RunProgram(
      {(fs::path(QZR_DIST_DIR) / "setup.exe").string(), "/VERYSILENT", "/DIR=C:\\Apps\\Halvenor",
       "/LOG=" + (tmp.path() / "setup.log").string()},
      environment, 600);
  EXPECT_EQ(installed.exitCode, 0) << Show(installed);
  const std::string log = testenv::ReadFile(tmp.path() / "setup.log");
  EXPECT_NE(log.find(" Wine booted the prefix " + prefix.string() + " in "), std::string::npos)
      << log;
  EXPECT_TRUE(fs::is_regular_file(prefix / "system.reg"));
  std::vector<std::string> list = {"wine", "uninstaller", "--list"};
  const winetest::Output listed = winetest::RunProgram(list, environment);
  EXPECT_NE(listed.out.find("Halvenor Player II"), std::string::npos) << Show(listed);
  winetest::RunProgram({"wineserver", "-k"}, environment);
}

// The default destination, and one whose name is outside ASCII.
INSTANTIATE_TEST_SUITE_P(Destinations, WineInstallTest,
                         ::testing::Values("C:\\Program Files\\Halvenor Player II",
                                           "C:\\Program Files\\Müller"));

}  // namespace
