// CreateShortcut: the links of the program group, read back by our reader and by lnkinfo.
#include <gtest/gtest.h>

#include <filesystem>

#include <algorithm>

#include "platform/codepage.h"
#include "platform/com.h"
#include "platform/paths.h"
#include "tests/engine/engine_fixture.h"
#include "tests/support/installed_product.h"
#include "tests/support/lnk_reader.h"

namespace fs = std::filesystem;
using win::MsgId;

namespace {

class ShortcutTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    UseProgramIn(driveC() / "dist");
    Open();
    // The group folder is made here because, as the last test shows, without it the save fails and
    // no link appears.
    fs::create_directories(groupHost());
  }

  // Host maps the group's Windows path onto the host file system.
  fs::path groupHost() const { return Host(session->folders().GroupFolder); }

  // CreateShortcut of an installation into `destination`.
  void CreateShortcut(const std::string& destination, const std::string& file,
                      const std::string& name) {
    session->MakeInstallation(view, destination).CreateShortcut(file, name);
  }

  std::vector<std::string> GroupEntries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(groupHost())) {
      names.push_back(entry.path().filename().string());
    }
    // Sorting makes the listing comparable whatever order the directory gives.
    std::sort(names.begin(), names.end());
    return names;
  }

  struct Expected {
    std::string target, workingDir, icon;
  };

  // Reads a link both ways and checks what a shell would see.
  void ExpectLink(const std::string& shortcutName, const Expected& want) {
    SCOPED_TRACE(shortcutName);
    const fs::path host = groupHost() / (shortcutName + ".LNK");
    std::string error;
    // Our own reader checks the fields one by one, and the lnkinfo run below checks that an
    // independent tool reads the same link.
    const auto link = testenv::ReadLnk(host, &error);
    ASSERT_TRUE(link) << error;
    EXPECT_EQ(link->localBasePath, want.target);
    // The ANSI and the Unicode base paths must both carry the target.
    EXPECT_EQ(link->localBasePathUnicode, want.target);
    // The link's description is the shortcut's name.
    EXPECT_EQ(link->name, shortcutName);
    EXPECT_EQ(link->workingDir, want.workingDir);
    EXPECT_EQ(link->iconLocation, want.icon);
    EXPECT_EQ(link->iconIndex, 0);
    // Links are made without command-line arguments.
    EXPECT_FALSE(link->arguments);

    std::string out;
    ASSERT_EQ(testenv::Run({"lnkinfo", host.string()}, &out), 0) << out;
    // Each expected line starts with its tab and is searched for with its newline, so a value that
    // is only the prefix of a longer one does not match.
    for (const std::string& line :
         {"\tLocal path\t\t\t: " + want.target, "\tDescription\t\t\t: " + shortcutName,
          "\tWorking directory\t\t: " + want.workingDir, "\tIcon location\t\t\t: " + want.icon,
          std::string("\tIcon index\t\t\t: 0")}) {
      // lnkinfo prints UTF-8, so the ANSI expectation is converted first, as the case with the
      // byte \xFC needs.
      EXPECT_NE(out.find(win::AnsiToUtf8(line) + "\n"), std::string::npos) << line << "\n" << out;
    }
    EXPECT_EQ(out.find("Command line arguments"), std::string::npos) << out;
  }
};

TEST_F(ShortcutTest, TheSixShortcutsOfTheProgramGroup) {
  const std::string d = "C:\\Program Files\\Halvenor Player II";
  const std::pair<const char*, const char*> shortcuts[] = {
      {"setup.exe", "Setup"}, {"qzr2.exe", "Halvenor Player II"}, {"qze.exe", "Halvenor Editor II"},
      {"qzr2.hlp", "Help"},   {"release.txt", "Release notes"},   {"readme.txt", "Readme"},
  };
  for (const auto& [file, name] : shortcuts) {
    CreateShortcut(d, file, name);
  }
  EXPECT_TRUE(view.boxes.empty());
  EXPECT_EQ(GroupEntries(), testenv::kGroupLinks);
  for (const auto& [file, name] : shortcuts) {
    const std::string target = d + "\\" + file;
    // None of these files has "qzr.exe" in its path, so each icon is the target itself and the
    // working folder is the destination plus "\".
    ExpectLink(name, {target, d + "\\", target});
  }
  // S_OK rather than S_FALSE shows that COM was not left initialised on this thread after the six
  // calls.
  EXPECT_EQ(win::CoInitialize(nullptr), win::S_OK) << "every call left COM as it found it";
  win::CoUninitialize();
}

TEST_F(ShortcutTest, IconAndWorkingFolderRules) {
  struct Case {
    std::string destination, file;
    Expected want;
  };
  // The qzr2i.ico icon appears only where "qzr.exe" occurs in the target, even inside a folder
  // name; at a drive root its path gains one more backslash.
  const Case cases[] = {
      {"D:\\Apps", "qzr.exe", {"D:\\Apps\\qzr.exe", "D:\\Apps\\", "D:\\Apps\\qzr2i.ico"}},
      // A drive root keeps the doubled backslash that "\" + name gives it.
      {"D:\\", "qzr2.exe", {"D:\\\\qzr2.exe", "D:\\\\", "D:\\\\qzr2.exe"}},
      {"D:\\", "qzr.exe", {"D:\\\\qzr.exe", "D:\\\\", "D:\\\\\\qzr2i.ico"}},
      // The test is case-sensitive and matches anywhere in the path.
      {"D:\\Apps", "QZR.EXE", {"D:\\Apps\\QZR.EXE", "D:\\Apps\\", "D:\\Apps\\QZR.EXE"}},
      {"D:\\qzr.exe.old",
       "x.txt",
       {"D:\\qzr.exe.old\\x.txt", "D:\\qzr.exe.old\\", "D:\\qzr.exe.old\\qzr2i.ico"}},
      {"D:\\Apps\\Halvenor",
       "qzr2.exe",
       {"D:\\Apps\\Halvenor\\qzr2.exe", "D:\\Apps\\Halvenor\\", "D:\\Apps\\Halvenor\\qzr2.exe"}},
      {"C:\\Programme\\M\xFCller",
       "qzr.exe",
       {"C:\\Programme\\M\xFCller\\qzr.exe", "C:\\Programme\\M\xFCller\\",
        "C:\\Programme\\M\xFCller\\qzr2i.ico"}},
  };
  int n = 0;
  for (const Case& c : cases) {
    // Numbered names give each case its own link file, so no case overwrites another.
    const std::string name = "Case " + std::to_string(++n);
    CreateShortcut(c.destination, c.file, name);
    ExpectLink(name, c.want);
  }
  EXPECT_TRUE(view.boxes.empty());
}

TEST_F(ShortcutTest, ComAlreadyInitialisedOnThisThread) {
  // The test starts COM itself, so CreateShortcut finds it already running on this thread.
  ASSERT_EQ(win::CoInitialize(nullptr), win::S_OK);
  CreateShortcut("C:\\App", "qzr2.exe", "Player");
  // The test's own initialisation is balanced before the checks, so the check at the end sees
  // whether CreateShortcut added an unbalanced one.
  win::CoUninitialize();
  // The result is one Plain box and no link.
  ASSERT_EQ(view.ids(), (testenv::Ids{MsgId::ComAlreadyInitialized}));
  EXPECT_EQ(view.boxes[0].text, "COM already initialized");
  EXPECT_EQ(view.boxes[0].kind, win::MsgKind::Plain);
  EXPECT_TRUE(GroupEntries().empty());
  EXPECT_EQ(win::CoInitialize(nullptr), win::S_OK) << "the nested initialisation was balanced";
  win::CoUninitialize();
}

TEST_F(ShortcutTest, ComCannotInitialise) {
  {
    // Inside this scope CoInitialize fails, so the failure ends when the block closes and later
    // calls start COM normally.
    win::ScopedCoInitializeFailure failure;
    CreateShortcut("C:\\App", "qzr2.exe", "Player");
  }
  ASSERT_EQ(view.ids(), (testenv::Ids{MsgId::ComNotInitialized}));
  EXPECT_EQ(view.boxes[0].text, "COM library could not initialize");
  EXPECT_TRUE(GroupEntries().empty());
  // S_OK here means CreateShortcut did not call CoUninitialize after the failed start, which would
  // have unbalanced this thread.
  EXPECT_EQ(win::CoInitialize(nullptr), win::S_OK) << "no uninitialisation without a start";
  win::CoUninitialize();
}

TEST_F(ShortcutTest, TwoCallsInARowShowNothing) {
  CreateShortcut("C:\\App", "qzr2.exe", "One");
  // The first call leaves COM as it found it, so the second does not report it as already
  // initialised.
  CreateShortcut("C:\\App", "qze.exe", "Two");
  EXPECT_TRUE(view.boxes.empty());
  EXPECT_EQ(GroupEntries(), (std::vector<std::string>{"One.LNK", "Two.LNK"}));
}

TEST_F(ShortcutTest, FailedSavesMakeNoLinkAndShowNothing) {
  // The link path fills the 260-character buffer exactly with its terminator, then once over.
  const std::size_t fits = win::MAX_PATH - 1 - session->folders().GroupFolder.size() - 4;
  CreateShortcut("C:\\App", "qzr2.exe", std::string(fits, 'a'));
  // One character over makes the save fail silently, and only the first link is listed.
  CreateShortcut("C:\\App", "qzr2.exe", std::string(fits + 1, 'b'));
  EXPECT_EQ(GroupEntries(), std::vector<std::string>{std::string(fits, 'a') + ".LNK"});

  // With the group folder gone, the save fails without showing a box, and COM is still balanced
  // afterwards.
  fs::remove_all(groupHost());
  CreateShortcut("C:\\App", "qzr2.exe", "Player");
  EXPECT_FALSE(fs::exists(groupHost()));
  EXPECT_TRUE(view.boxes.empty());
  EXPECT_EQ(win::CoInitialize(nullptr), win::S_OK);
  win::CoUninitialize();
}

}  // namespace
