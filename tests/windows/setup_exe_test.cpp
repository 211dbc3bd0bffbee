// setup.exe on Windows, as a script and a double click start it: its options and exit codes,
// the box that stands for the wizard, and, on the command line, the installation into a folder
// of the test's own on the system's drive C: and its removal, as the Linux suites expect them.
// In a console: console_help.sh.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/options.h"
#include "kit/run.h"
#include "kit/temp_folder.h"
#include "platform/msgbox.h"
#include "setup/setup_main.h"
#include "tests/support/installed_product.h"
#include "tests/support/test_env.h"

#include <windows.h>

#include <shlobj.h>

namespace fs = std::filesystem;

namespace {

const fs::path kDistribution = testenv::Utf8Path(QZR_DIST_DIR).make_preferred();

std::string Utf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// Text as the C runtime writes it to a file or pipe on Windows: each line ends with CR LF.
std::string WindowsLines(const std::string& text) {
  std::string out;
  for (const char c : text) {
    out += c == '\n' ? "\r\n" : std::string(1, c);
  }
  return out;
}

std::string WithoutCarriageReturns(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  return text;
}

// A value of the product's key in the system's list of installed programs; none without the key.
std::optional<std::wstring> UninstallValue(const wchar_t* name) {
  wchar_t value[1024] = {};
  DWORD size = sizeof value;
  if (RegGetValueW(HKEY_LOCAL_MACHINE,
                   L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Halvenor Player II",
                   name, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  return std::wstring(value);
}

std::vector<std::string> FolderNames(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(Utf8(entry.path().filename()));
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The options' help and their refusals on the caller's output, redirected as a script takes
// it, in Windows' text lines, with the exit codes that the Linux program gives.
TEST(SetupExe, AnswersHelpAndBadOptionsOnTheCallersOutput) {
  const struct {
    std::vector<std::string> arguments;
    int code;
    std::string output;
  } cases[] = {
      {{"/?"}, 0, cli::Usage()},
      {{"--help"}, 0, cli::Usage()},
      {{"/help"}, 0, cli::Usage()},
      {{"/SILENT", "/SS"}, 1, "Unknown option: /SS\n\n" + cli::Usage()},
      {{"/VERYSILENT", "/DIR=Apps\\Halvenor"}, 1, ""},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv{Utf8(kDistribution / "setup.exe")};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    SCOPED_TRACE(c.arguments.back());
    std::string output;
    EXPECT_EQ(kit::Run(argv, &output), c.code) << output;
    if (!c.output.empty()) {
      EXPECT_EQ(output, WindowsLines(c.output));
    } else {
      EXPECT_NE(output.find("/DIR= needs a full Windows path with its drive"), std::string::npos)
          << output;
    }
  }
}

// A run that would open the wizard, which Windows does not have yet, says how to install
// without it in the box that the program's boxes go to, and ends with 1.
TEST(SetupExe, WithoutTheWizardABoxSaysHowToInstallUnattended) {
  const std::vector<std::string> cases[] = {
      {}, {"/DIR=C:\\Apps\\Halvenor"}, {"/NOICONS", "/LOG"}, {"/UNINSTALL"}};
  for (const auto& arguments : cases) {
    std::vector<std::string> line{"setup.exe"};
    line.insert(line.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : line) {
      argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    SCOPED_TRACE(line.back());
    win::ScopedMessageRecorder boxes;
    EXPECT_EQ(SetupMain(static_cast<int>(line.size()), argv.data()), 1);
    ASSERT_EQ(boxes.ids(), testenv::Ids{win::MsgId::WizardMissing});
    EXPECT_EQ(boxes.boxes[0].kind, win::MsgKind::Information);
    for (const char* says : {"setup.exe /VERYSILENT", "/DIR=\"C:\\folder\"",
                             "setup.exe /UNINSTALL /SILENT", "setup.exe /?"}) {
      EXPECT_NE(boxes.boxes[0].text.find(says), std::string::npos) << boxes.boxes[0].text;
    }
  }
}

// The installation on the command line, into a folder of the test's own, and its removal by
// the copy that it placed: the same files and links as the engine's suite finds.
class SetupExeInstallation : public ::testing::Test {
 public:
  void SetUp() override {
    fs::create_directories(distribution());
    for (const char* file : {"setup.exe", "qzrinst.ilb", "UnzDll.dll"}) {
      fs::copy_file(kDistribution / file, distribution() / file);
    }
  }

  fs::path distribution() const { return tmp_.path() / "dist"; }
  fs::path installed() const { return tmp_.path() / "Apps" / "Halvenor"; }
  static fs::path Group() {
    wchar_t* programs = nullptr;
    fs::path folder;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Programs, 0, nullptr, &programs))) {
      folder = fs::path(programs) / L"Halvenor Player II";
    }
    CoTaskMemFree(programs);
    return folder;
  }

 protected:
  // The exit code, and the output with the lines as the Linux suites read them.
  int Setup(const fs::path& program, std::vector<std::string> arguments, std::string* output) {
    arguments.insert(arguments.begin(), Utf8(program));
    const int code = kit::Run(arguments, output);
    *output = WithoutCarriageReturns(*output);
    return code;
  }

  kit::TempFolder tmp_{"qzr-setup"};
};

TEST_F(SetupExeInstallation, InstallsUnattendedAndTheInstalledCopyRemovesIt) {
  const std::string destination = Utf8(installed());
  std::string output;
  ASSERT_EQ(Setup(distribution() / "setup.exe", {"/VERYSILENT", "/DIR=" + destination}, &output), 0)
      << output;
  EXPECT_NE(output.find("information [installed]: Halvenor Player II has been installed."),
            std::string::npos)
      << output;
  EXPECT_EQ(FolderNames(installed()), testenv::kInstalledFiles);
  EXPECT_EQ(testenv::ReadFile(installed() / "qzrinst.ilb"),
            testenv::ReadFile(distribution() / "qzrinst.ilb"));
  EXPECT_NE(testenv::ReadFile(installed() / "qzr2.ini").find("Install=" + destination + "\\"),
            std::string::npos);
  ASSERT_FALSE(Group().empty());
  EXPECT_EQ(FolderNames(Group()), testenv::kGroupLinks);
  // In the system's list of installed programs, removed by the copy in the folder.
  EXPECT_EQ(UninstallValue(L"UninstallString"),
            L"\"" + installed().wstring() + L"\\setup.exe\" /UNINSTALL");
  EXPECT_EQ(UninstallValue(L"InstallLocation"), installed().wstring());

  // Again over it with progress, then away by the copy in the folder.
  ASSERT_EQ(Setup(distribution() / "setup.exe", {"/SILENT", "/DIR=" + destination}, &output), 0)
      << output;
  EXPECT_NE(output.find("[8/13] qzr2.exe\n"), std::string::npos) << output;
  EXPECT_NE(output.find("\nInstalled.\n"), std::string::npos) << output;
  ASSERT_EQ(Setup(installed() / "setup.exe", {"/UNINSTALL", "/VERYSILENT"}, &output), 0) << output;
  EXPECT_NE(output.find("information [removed]:  OK \n"), std::string::npos) << output;
  EXPECT_FALSE(fs::exists(installed() / "qzr2.ini"));
  EXPECT_FALSE(fs::exists(installed() / "qzr2.exe"));
  EXPECT_FALSE(fs::exists(Group()));
  EXPECT_FALSE(UninstallValue(L"UninstallString"));
}

// Each failure ends with its own exit code and names itself on the caller's output.
TEST_F(SetupExeInstallation, EachFailureHasItsExitCodeAndItsMessage) {
  const std::string destination = Utf8(installed());
  const struct {
    const char* label;
    void (*arrange)(const SetupExeInstallation&);
    std::vector<std::string> arguments;
    int code;
    const char* says;
  } cases[] = {
      {"no archive",
       [](const SetupExeInstallation& t) { fs::remove(t.distribution() / "qzrinst.ilb"); },
       {"/VERYSILENT"},
       3,
       "[archive-missing]"},
      {"damaged archive",
       [](const SetupExeInstallation& t) {
         testenv::WriteFile(t.distribution() / "qzrinst.ilb", "not a zip");
       },
       {"/VERYSILENT"},
       3,
       "[archive-unreadable]"},
      {"destination in the way",
       [](const SetupExeInstallation& t) { testenv::WriteFile(t.installed(), "a file"); },
       {"/VERYSILENT", "/DIR=" + destination},
       4,
       "[destination-not-made]"},
      {"not installed", nullptr, {"/UNINSTALL", "/VERYSILENT"}, 6, "[not-installed]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(installed());
    fs::remove_all(distribution());
    SetUp();
    if (c.arrange) {
      c.arrange(*this);
    }
    std::string output;
    EXPECT_EQ(Setup(distribution() / "setup.exe", c.arguments, &output), c.code) << output;
    EXPECT_NE(output.find(c.says), std::string::npos) << output;
  }
}

}  // namespace
