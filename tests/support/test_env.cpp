#include "tests/support/test_env.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/prefix.h"

namespace fs = std::filesystem;

namespace testenv {

void PrefixTest::SetUp() {
  win::UsePrefix(prefix());
  // A file that a copy replaces goes to the desktop trash, and an installation adds entries to
  // the desktop's menus: the test's own folders, never the user's.
  setenv("XDG_DATA_HOME", (tmp_.path() / "xdg").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (tmp_.path() / "config").c_str(), 1);
}

// Any existing file is truncated; a failed open also leaves the stream failed, so it throws too.
void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    throw std::runtime_error("cannot write " + path.string());
  }
}

// A file that cannot be opened reads as an empty string, with no error.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

SetupResult RunSetup(const fs::path& work, const fs::path& folder,
                     const std::vector<std::string>& arguments, const std::string& fault,
                     const fs::path& log, const std::vector<std::string>& environment) {
  const char* path = std::getenv("PATH");
  // env drops the display variables and sets the fixed ones; the caller's pairs, the fault
  // settings and then the program path follow, since env takes assignments only before the
  // command.
  std::vector<std::string> argv = {
      "env",
      "-u",
      "DISPLAY",
      "-u",
      "WAYLAND_DISPLAY",
      "QZR_THREADS=1",
      std::string("PATH=") + QZR_STANDIN_FOLDER + ":" + (path ? path : "/usr/bin:/bin"),
      "WINEPREFIX=" + (work / "prefix").string(),
      "HOME=" + (work / "home").string(),
      "XDG_DATA_HOME=" + (work / "data").string(),
      "XDG_CONFIG_HOME=" + (work / "config").string()};
  argv.insert(argv.end(), environment.begin(), environment.end());
  if (!fault.empty()) {
    argv.push_back("QZR_FAULT=" + fault);
  }
  if (!log.empty()) {
    argv.push_back("QZR_FAULT_LOG=" + log.string());
  }
  argv.push_back((folder / "setup.exe").string());
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  SetupResult result;
  result.code = Run(argv, &result.output);
  return result;
}

void ForgetRunTimes(kit::Tree& tree) {
  for (auto& [path, entry] : tree) {
    std::string lower = path;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Blanks bytes 28 to 51, the 24 time bytes after the 4-byte size, 16-byte identifier, flags
    // and attributes as ReadLnk reads them; shorter files are left alone.
    if (lower.ends_with(".lnk") && entry.bytes.size() >= 52) {
      std::fill(entry.bytes.begin() + 28, entry.bytes.begin() + 52, '\0');
    }
    if (path.find("Trash/info/") != std::string::npos) {
      if (const auto date = entry.bytes.find("DeletionDate="); date != std::string::npos) {
        // Erases from the key to the end of the file, dropping the date and anything after it.
        entry.bytes.erase(date);
      }
    }
    // "f <size> <mtime> <name>", tab-separated.
    if (lower.ends_with("/qzrinst.lst")) {
      std::istringstream lines(entry.bytes);
      std::string kept;
      for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("f\t")) {
          // For f, 120, T and qzr2.exe joined by tabs, the time starts after the second tab, and
          // erasing up to the third leaves an empty field.
          const std::size_t time = line.find('\t', 2) + 1;
          line.erase(time, line.find('\t', time) - time);
        }
        kept += line + "\n";
      }
      entry.bytes = kept;
    }
  }
}

void MakeStandInPrefix(const fs::path& prefix,
                       const std::function<int(const std::vector<std::string>&)>& run) {
  WriteFile(prefix / "system.reg", "");
  // Nothing to remove ("Please install first."); the default log asks for the prefix to be made
  // ready for it.
  constexpr int kNotInstalled = 6;
  ASSERT_EQ(run({"/UNINSTALL", "/VERYSILENT", "/LOG"}), kNotInstalled);
  ASSERT_TRUE(fs::is_directory(prefix / "dosdevices"));
  std::vector<fs::path> logs;
  // Exactly one setup log must have been written under the users' folders; it is removed so later
  // runs start without it.
  for (const auto& entry : fs::recursive_directory_iterator(prefix / "drive_c" / "users")) {
    if (entry.path().filename().string().starts_with("Setup Log ")) {
      logs.push_back(entry.path());
    }
  }
  ASSERT_EQ(logs.size(), 1U);
  fs::remove(logs.front());
}

}  // namespace testenv
