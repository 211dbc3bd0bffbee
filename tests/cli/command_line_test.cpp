// setup.exe on the command line, started as an administrator's script starts it: no display,
// a prefix of the test's own, and the exit code, the terminal and the log as its answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "kit/distribution.h"
#include "platform/folders.h"
#include "platform/inifile.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/prefix.h"
#include "tests/cli/command_line.h"
#include "tests/support/distribution.h"
#include "tests/support/lnk_reader.h"
#include "tests/support/test_env.h"
#include "tests/support/wizard_driver.h"
#include "wizard/form.h"

namespace fs = std::filesystem;

namespace {

// The same installation as the wizard's: the same files, settings bytes and links.
TEST_F(CommandLine, InstallsWhatTheWizardInstallsAndRemovesIt) {
  std::string output;
  ASSERT_EQ(Install({"/VERYSILENT", "/DIR=C:\\Apps\\Halvenor"}, &output), 0) << output;
  EXPECT_EQ(output.find("[1/14]"), std::string::npos) << output;
  // Each box on standard error with its kind and its identifier, then its text.
  EXPECT_NE(output.find("information [installed]: Halvenor Player II has been installed."),
            std::string::npos)
      << output;

  const auto listing = [](const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  };
  const std::vector<std::string> files = listing(installed());
  const std::string settings = testenv::ReadFile(installed() / "qzr2.ini");
  const std::vector<std::string> links = listing(group());
  const auto player = testenv::ReadLnk(group() / "Halvenor Player II.LNK");
  ASSERT_TRUE(player);

  // The wizard, into a second prefix, with the program of the same distribution.
  const fs::path commandLinePrefix = prefix();
  win::UsePrefix(tmp_.path() / "wizard");
  fs::create_directories(tmp_.path() / "wizard/drive_c/Apps");
  fs::create_directories(tmp_.path() / "wizard/drive_c/dist");
  fs::copy(distribution(), tmp_.path() / "wizard/drive_c/dist", fs::copy_options::recursive);
  win::SetModulePath(tmp_.path() / "wizard/drive_c/dist/setup.exe");
  {
    win::ScopedMessageRecorder boxes;
    testenv::Install("C:\\Apps\\Halvenor");
  }
  const fs::path wizardInstalled = tmp_.path() / "wizard/drive_c/Apps/Halvenor";
  EXPECT_EQ(files, listing(wizardInstalled));
  EXPECT_EQ(settings, testenv::ReadFile(wizardInstalled / "qzr2.ini"));
  const fs::path wizardGroup =
      *win::ToHost(*win::GetSpecialFolderLocation(win::CSIDL_PROGRAMS) + "\\Halvenor Player II");
  EXPECT_EQ(links, listing(wizardGroup));
  const auto wizardPlayer = testenv::ReadLnk(wizardGroup / "Halvenor Player II.LNK");
  ASSERT_TRUE(wizardPlayer);
  EXPECT_EQ(player->localBasePath, wizardPlayer->localBasePath);
  EXPECT_EQ(player->workingDir, wizardPlayer->workingDir);
  EXPECT_EQ(player->iconLocation, wizardPlayer->iconLocation);
  EXPECT_EQ(player->name, wizardPlayer->name);
  win::UsePrefix(commandLinePrefix);

  // Again over the installation, then away.
  ASSERT_EQ(Install({"/SILENT", "/DIR=C:\\Apps\\Halvenor"}, &output), 0) << output;
  // Each step names the file as the user finds it, and the last one is the last step.
  EXPECT_NE(output.find("[8/13] qzr2.exe\n"), std::string::npos) << output;
  EXPECT_NE(output.find("[13/13] UnzDll.dll\n"), std::string::npos) << output;
  EXPECT_NE(output.find("\nInstalled.\n"), std::string::npos) << output;
  ASSERT_EQ(Uninstall({"/VERYSILENT"}, &output), 0) << output;
  EXPECT_NE(output.find("information [removed]:  OK \n"), std::string::npos) << output;
  EXPECT_FALSE(fs::exists(installed() / "qzr2.ini"));
  EXPECT_FALSE(fs::exists(installed() / "qzr2.exe"));
  EXPECT_FALSE(fs::exists(group()));
}

TEST_F(CommandLine, EachFailureHasItsExitCodeAndItsMessage) {
  const struct {
    const char* label;
    std::function<void(CommandLine&)> arrange;
    std::vector<std::string> arguments;
    bool uninstall;
    int code;
    const char* says;
  } cases[] = {
      {"unknown option", {}, {"/SILENT", "/SS"}, false, 1, "Unknown option: /SS\n\nUsage:"},
      {"a destination of this system",
       {},
       {"/VERYSILENT", "/DIR=/tmp/x"},
       false,
       1,
       "/DIR= needs a full Windows path with its drive"},
      {"no archive",
       [](CommandLine& t) { fs::remove(t.distribution() / "qzrinst.ilb"); },
       {"/VERYSILENT"},
       false,
       3,
       "[archive-missing]"},
      {"damaged archive",
       [](CommandLine& t) { testenv::WriteFile(t.distribution() / "qzrinst.ilb", "not a zip"); },
       {"/VERYSILENT"},
       false,
       3,
       "[archive-unreadable]"},
      {"destination in the way",
       [](CommandLine& t) { testenv::WriteFile(t.driveC() / "Apps" / "Halvenor", "a file"); },
       {"/VERYSILENT", "/DIR=C:\\Apps\\Halvenor"},
       false,
       4,
       "[destination-not-made]"},
      {"payload missing",
       [](CommandLine& t) {
         kit::DistributionOptions options;
         options.leaveOut.insert("qze");
         fs::copy_file(t.distribution() / "setup.exe", t.scratch() / "setup.exe");
         testenv::MakeDistribution(t.distribution(), options);
         fs::copy_file(t.scratch() / "setup.exe", t.distribution() / "setup.exe",
                       fs::copy_options::overwrite_existing);
       },
       {"/VERYSILENT", "/DIR=C:\\Apps\\Halvenor"},
       false,
       5,
       "[member-missing]"},
      {"not installed", {}, {"/UNINSTALL", "/VERYSILENT"}, false, 6, "[not-installed]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(prefix());
    SetUp();
    if (c.arrange) {
      c.arrange(*this);
    }
    std::string output;
    EXPECT_EQ(Install(c.arguments, &output), c.code);
    EXPECT_NE(output.find(c.says), std::string::npos) << output;
  }
}

// The log names every file written, renamed, copied and removed, each link and each message,
// each line with its time.
TEST_F(CommandLine, TheLogTellsEveryStep) {
  const fs::path log = tmp_.path() / "setup.log";
  ASSERT_EQ(Install({"/VERYSILENT", "/DIR=C:\\Apps\\Halvenor", "/LOG=" + log.string()}), 0);
  const std::string text = testenv::ReadFile(log);
  for (const char* step :
       {" Created folder C:\\Apps\n", " Created folder C:\\Apps\\Halvenor\n",
        " Wrote C:\\Apps\\Halvenor\\license.txt\n",
        " Renamed C:\\Apps\\Halvenor\\qzr2t.exe to C:\\Apps\\Halvenor\\qzr2.exe\n",
        " Copied C:\\dist\\UnzDll.dll to C:\\Apps\\Halvenor\\UnzDll.dll\n",
        "\\Halvenor Player II\\Help.LNK to C:\\Apps\\Halvenor\\qzr2.hlp\n",
        " Set [Options] Install=C:\\Apps\\Halvenor\\ in C:\\Apps\\Halvenor\\qzr2.ini\n",
        " Message installed (information): Halvenor Player II has been installed.\n",
        " Exit code 0\n"}) {
    EXPECT_NE(text.find(step), std::string::npos) << step << "\n" << text;
  }
  // "2026-12-13 02:35:29.575 Created folder ..."
  EXPECT_EQ(text.substr(4, 1) + text.substr(10, 1) + text.substr(19, 1) + text.substr(23, 1),
            "- . ");

  // Its header, and what the desktop's menus got.
  for (const char* line :
       {" Halvenor Player II setup, version 0.9a; command line: ",
        "/VERYSILENT /DIR=C:\\Apps\\Halvenor /LOG=", " Prefix ", " Code page 1252, locale ",
        "/applications/wine/Programs/Halvenor Player II/Readme.desktop\n",
        "/icons/hicolor/32x32/apps/"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  }

  ASSERT_EQ(Uninstall({"/SILENT", "/LOG=C:\\removal.log"}), 0);
  const std::string removal = testenv::ReadFile(driveC() / "removal.log");
  EXPECT_NE(removal.find(" Deleted C:\\Apps\\Halvenor\\qzr2.ini\n"), std::string::npos) << removal;
  EXPECT_NE(removal.find(" Message removed (information):  OK \n"), std::string::npos) << removal;
}

// The lines that administrators type for other installers: Inno Setup's, and NSIS's with a
// destination of blanks and no quotes.
TEST_F(CommandLine, TakesTheLinesOfOtherInstallers) {
  std::string output;
  ASSERT_EQ(Install({"/VERYSILENT", "/SUPPRESSMSGBOXES", "/NORESTART", "/SP-", "/NOCANCEL",
                     "/DIR=C:\\Apps\\Halvenor"},
                    &output),
            0)
      << output;
  EXPECT_TRUE(fs::exists(installed() / "qzr2.exe"));
  ASSERT_EQ(Install({"/S", "/D=C:\\Program", "Files\\My", "Player"}, &output), 0) << output;
  EXPECT_TRUE(fs::exists(driveC() / "Program Files" / "My Player" / "qzr2.exe"));
}

// /NOICONS: no program group, shortcuts or menu entries, and a removal that finds none.
TEST_F(CommandLine, NoIconsMakesNoGroupAndNoMenu) {
  std::string output;
  ASSERT_EQ(Install({"/VERYSILENT", "/NOICONS", "/DIR=C:\\Apps\\Halvenor"}, &output), 0) << output;
  EXPECT_TRUE(fs::exists(installed() / "qzr2.ini"));
  EXPECT_FALSE(fs::exists(group()));
  EXPECT_FALSE(fs::exists(tmp_.path() / "xdg" / "applications" / "wine"));
  ASSERT_EQ(Uninstall({"/VERYSILENT"}, &output), 0) << output;
  EXPECT_FALSE(fs::exists(installed() / "qzr2.ini"));
}

// /LOG alone: Inno Setup's name in the Windows Temp folder, a new number for each run.
TEST_F(CommandLine, ALogWithoutANameGoesToTheTempFolder) {
  ASSERT_EQ(Install({"/VERYSILENT", "/LOG", "/DIR=C:\\Apps\\Halvenor"}), 0);
  ASSERT_EQ(Install({"/VERYSILENT", "/LOG", "/DIR=C:\\Apps\\Halvenor"}), 0);
  std::vector<std::string> logs;
  for (const auto& entry : fs::directory_iterator(driveC() / "users" / UserName() / "Temp")) {
    if (entry.path().filename().string().starts_with("Setup Log ")) {
      logs.push_back(entry.path().filename().string());
    }
  }
  std::sort(logs.begin(), logs.end());
  ASSERT_EQ(logs.size(), 2u);
  // "Setup Log 2026-12-13 #001.txt"
  EXPECT_EQ(logs[0].size(), std::string("Setup Log 2026-12-13 #001.txt").size());
  EXPECT_TRUE(logs[0].ends_with(" #001.txt")) << logs[0];
  EXPECT_TRUE(logs[1].ends_with(" #002.txt")) << logs[1];
}

// Progress into a pipe: a line for each step, named by the file, and a line at each tenth of a
// large payload.
TEST_F(CommandLine, ProgressNamesEachFileAndMovesWithinALargeOne) {
  const fs::path product = tmp_.path() / "product";
  kit::CopyProduct(product, 12);
  kit::DistributionOptions options;
  options.product = product;
  options.setupProgram = QZR_SETUP_EXE;
  fs::remove_all(distribution());
  kit::MakeDistribution(distribution(), options);
  std::string output;
  ASSERT_EQ(Install({"/SILENT", "/DIR=C:\\Apps\\Halvenor"}, &output), 0) << output;
  for (const char* line : {"[1/13] license.txt\n", "[8/13] qzr2.exe\n", "[10/13] back05.avi\n",
                           "[10/13] back05.avi 50%\n", "[10/13] back05.avi 100%\n",
                           "[11/13] setup.exe\n", "[13/13] UnzDll.dll\n", "\nInstalled.\n"}) {
    EXPECT_NE(output.find(line), std::string::npos) << line << "\n" << output;
  }
}

// Without a display the wizard cannot open: the program says how to install without it.
TEST_F(CommandLine, WithoutADisplayTheWizardSaysWhatToDoInstead) {
  std::vector<std::string> argv = Environment();
  argv.insert(argv.begin() + 1, {"-u", "QT_QPA_PLATFORM"});
  argv.push_back((distribution() / "setup.exe").string());
  std::string output;
  EXPECT_EQ(testenv::Run(argv, &output), 1) << output;
  for (const char* says : {"no display was found", "/SILENT", "/VERYSILENT", "/?"}) {
    EXPECT_NE(output.find(says), std::string::npos) << says << "\n" << output;
  }
}

// A closed standard output or error never stops a job: the pipe's reader that leaves after a
// line, one that reads nothing, and no output at all. The job finishes, writes its log and ends
// with its own exit code.
TEST_F(CommandLine, AClosedOutputNeverStopsAJob) {
  const fs::path status = scratch() / "status";
  const fs::path log = scratch() / "setup.log";
  const struct {
    const char* label;
    std::vector<std::string> arguments;  // after the program
    bool uninstall;
    const char* redirection;
  } cases[] = {
      {"progress into a pipe that closes after a line",
       {"/SILENT", "/DIR=C:\\Apps\\Halvenor"},
       false,
       " | head -1"},
      {"messages into a pipe that reads nothing",
       {"/VERYSILENT", "/DIR=C:\\Apps\\Halvenor"},
       false,
       " 2>&1 | true"},
      {"no standard output or error at all", {"/UNINSTALL", "/SILENT"}, true, " >&- 2>&-"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<std::string> argv = Environment();
    argv.insert(argv.end(),
                {"bash", "-c",
                 std::string("\"$@\"") + c.redirection + "; echo \"${PIPESTATUS[0]}\" >'" +
                     status.string() + "'",
                 "setup", ((c.uninstall ? installed() : distribution()) / "setup.exe").string()});
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    argv.push_back("/LOG=" + log.string());
    std::string output;
    testenv::Run(argv, &output);
    EXPECT_EQ(testenv::ReadFile(status), "0\n") << output;
    EXPECT_NE(testenv::ReadFile(log).find(" Exit code 0\n"), std::string::npos);
    EXPECT_EQ(fs::exists(installed() / "qzr2.ini"), !c.uninstall);
  }
  EXPECT_FALSE(fs::exists(installed()));
}

// Each message keeps the window's text, and the command line adds what is wrong: the path that
// was looked for, the code page that cannot write a name and the locale that chose it, the
// system's reason.
TEST_F(CommandLine, MessagesSayWhatIsWrong) {
  const struct {
    const char* label;
    std::function<void(CommandLine&)> arrange;
    std::vector<std::string> arguments;
    int code;
    const char* says;
  } cases[] = {
      {"no archive",
       [](CommandLine& t) { fs::remove(t.distribution() / "qzrinst.ilb"); },
       {"/VERYSILENT"},
       3,
       "information [archive-missing]: INTERNAL ERROR E00 (no file C:\\dist\\qzrinst.ilb)\n"},
      {"a destination that the code page cannot write",
       {},
       {"/VERYSILENT", "/DIR=C:\\Программы\\Тест"},
       4,
       "error [destination-not-made]: Can't create directory! (C:\\?????????\\????: a \"?\" "
       "stands for a character that code page 1252, which the locale C.UTF-8 chose, cannot "
       "write"},
      {"a log that cannot be written",
       {},
       {"/VERYSILENT", "/LOG=/nonexistent/setup.log"},
       1,
       "error [log-not-written]: Cannot write the log /nonexistent/setup.log: No such file or "
       "directory.\n"},
      {"a destination in the way",
       [](CommandLine& t) { testenv::WriteFile(t.driveC() / "Apps" / "Halvenor", "a file"); },
       {"/VERYSILENT", "/DIR=C:\\Apps\\Halvenor"},
       4,
       "(C:\\Apps\\Halvenor: a file of that name is in the way)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(prefix());
    SetUp();
    if (c.arrange) {
      c.arrange(*this);
    }
    std::string output;
    EXPECT_EQ(Install(c.arguments, &output), c.code);
    EXPECT_NE(output.find(c.says), std::string::npos) << output;
  }
}

// A product installed under one locale and removed under another whose code page cannot name
// its folder: the program cannot find its archive, and says why.
TEST_F(CommandLine, AFolderThatTheCodePageCannotNameIsSaidSo) {
  std::string output;
  ASSERT_EQ(Install({"/VERYSILENT", "/DIR=C:\\Тест"}, &output, "ru_RU.UTF-8"), 0) << output;
  EXPECT_EQ(Setup(driveC() / "Тест" / "setup.exe", {"/UNINSTALL", "/VERYSILENT"}, &output), 3);
  EXPECT_NE(output.find("INTERNAL ERROR E00 (the program's folder "), std::string::npos) << output;
  EXPECT_NE(output.find("code page 1252, which the locale C.UTF-8 chose, cannot write"),
            std::string::npos)
      << output;
  EXPECT_TRUE(fs::exists(driveC() / "Тест" / "qzr2.ini"));
}

// A browser saves a second download as "setup (1).exe": that program installs, its installed
// copy is setup.exe and removes the product, and nothing of the product is left.
TEST_F(CommandLine, ARenamedProgramInstallsAndItsCopyRemovesEverything) {
  fs::rename(distribution() / "setup.exe", distribution() / "setup (1).exe");
  std::string output;
  ASSERT_EQ(
      Setup(distribution() / "setup (1).exe", {"/VERYSILENT", "/DIR=C:\\Apps\\Halvenor"}, &output),
      0)
      << output;
  EXPECT_TRUE(fs::is_regular_file(installed() / "setup.exe"));
  EXPECT_TRUE(fs::is_regular_file(installed() / "runtime/lib/libqzrwizard.so"));
  ASSERT_EQ(Uninstall({"/VERYSILENT"}, &output), 0) << output;
  EXPECT_FALSE(fs::exists(installed()));
  EXPECT_TRUE(fs::exists(driveC() / "Apps"));
}

}  // namespace
