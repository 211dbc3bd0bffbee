#include "platform/shelllink.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "platform/codepage.h"
#include "platform/com.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "tests/support/lnk_reader.h"
#include "tests/support/test_env.h"

namespace fs = std::filesystem;

namespace {

// Another thread gets S_OK because it has its own count. Two CoUninitialize calls balance the two
// calls on this thread; after them CoCreateInstance fails with CO_E_NOTINITIALIZED and leaves
// object null, and a fresh S_OK shows that the count went back to zero.
TEST(ComApartment, CountsNestedInitialisationsPerThread) {
  ASSERT_EQ(win::CoInitialize(nullptr), win::S_OK);
  EXPECT_EQ(win::CoInitialize(nullptr), win::S_FALSE);
  win::HRESULT other = win::E_FAIL;
  std::thread([&] {
    other = win::CoInitialize(nullptr);
    win::CoUninitialize();
  }).join();
  EXPECT_EQ(other, win::S_OK) << "another thread has an apartment of its own";
  win::CoUninitialize();
  win::CoUninitialize();

  void* object = nullptr;
  EXPECT_EQ(win::CoCreateInstance(win::CLSID_ShellLink, nullptr, win::CLSCTX_INPROC_SERVER,
                                  win::IID_IShellLinkA, &object),
            win::CO_E_NOTINITIALIZED);
  EXPECT_EQ(object, nullptr);
  ASSERT_EQ(win::CoInitialize(nullptr), win::S_OK) << "each call was balanced";
  win::CoUninitialize();
}

TEST(ComApartment, ForcedFailureCountsNothing) {
  {
    // While failure is in scope CoInitialize fails; the S_OK that follows shows the failed call
    // added nothing, since a counted one would make it S_FALSE.
    win::ScopedCoInitializeFailure failure;
    EXPECT_TRUE(win::FAILED(win::CoInitialize(nullptr)));
  }
  EXPECT_EQ(win::CoInitialize(nullptr), win::S_OK);
  win::CoUninitialize();
}

TEST(ComApartment, CreatesOnlyTheShellLink) {
  ASSERT_EQ(win::CoInitialize(nullptr), win::S_OK);
  void* object = nullptr;
  // This id is used both as an unknown class and, below, as an unknown interface for the right
  // class.
  const win::CLSID other = {0x12345678, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
  EXPECT_EQ(win::CoCreateInstance(other, nullptr, win::CLSCTX_INPROC_SERVER, win::IID_IShellLinkA,
                                  &object),
            win::REGDB_E_CLASSNOTREG);
  EXPECT_EQ(win::CoCreateInstance(win::CLSID_ShellLink, nullptr, win::CLSCTX_INPROC_SERVER, other,
                                  &object),
            win::E_NOINTERFACE);
  // Neither failed call writes anything through object.
  EXPECT_EQ(object, nullptr);

  win::ComPtr<win::IShellLinkA> link;
  ASSERT_EQ(win::CoCreateInstance(win::CLSID_ShellLink, nullptr, win::CLSCTX_INPROC_SERVER,
                                  win::IID_IShellLinkA, link.Out()),
            win::S_OK);
  win::ComPtr<win::IPersistFile> file;
  EXPECT_EQ(link->QueryInterface(win::IID_IPersistFile, file.Out()), win::S_OK);
  EXPECT_TRUE(file);
  // Both interfaces are released, the later one first, before the apartment is closed.
  file.Reset();
  link.Reset();
  win::CoUninitialize();
}

class ShellLinkTest : public testenv::PrefixTest {
 protected:
  // COM is opened after the prefix and closed before it, so each test runs inside one balanced
  // apartment.
  void SetUp() override {
    PrefixTest::SetUp();
    ASSERT_EQ(win::CoInitialize(nullptr), win::S_OK);
  }
  void TearDown() override {
    win::CoUninitialize();
    PrefixTest::TearDown();
  }

  struct Fields {
    std::string path, description, arguments, icon, workingDir;
    int iconIndex;
  };

  // The setters' results are not checked; only creation, QueryInterface and Save can fail the
  // helper. The code-page path becomes UTF-16 for Save, and SaveCompleted is called whether Save
  // worked or not, its result ignored.
  win::HRESULT SaveLink(const Fields& f, const std::string& linkPath) {
    win::ComPtr<win::IShellLinkA> link;
    win::HRESULT hr = win::CoCreateInstance(
        win::CLSID_ShellLink, nullptr, win::CLSCTX_INPROC_SERVER, win::IID_IShellLinkA, link.Out());
    if (win::FAILED(hr)) {
      return hr;
    }
    link->SetPath(f.path.c_str());
    link->SetDescription(f.description.c_str());
    link->SetArguments(f.arguments.c_str());
    link->SetIconLocation(f.icon.c_str(), f.iconIndex);
    link->SetWorkingDirectory(f.workingDir.c_str());
    win::ComPtr<win::IPersistFile> file;
    hr = link->QueryInterface(win::IID_IPersistFile, file.Out());
    if (win::FAILED(hr)) {
      return hr;
    }
    const std::u16string wide = win::AnsiToWide(linkPath);
    hr = file->Save(wide.c_str(), false);
    file->SaveCompleted(wide.c_str());
    return hr;
  }
};

// One plain case, and one whose path, description and link name hold code-page bytes beyond ASCII.
// The reader gives the ANSI and the Unicode base path, which must both equal the code-page path.
// lnkinfo prints UTF-8, so each expected line is converted with AnsiToUtf8; the tab-aligned label
// and the closing newline keep a value from matching just the start of a longer one.
TEST_F(ShellLinkTest, SavedLinkReadsBackInOurReaderAndLnkinfo) {
  struct Case {
    Fields fields;
    std::string linkName;
  };
  const Case cases[] = {
      {{"C:\\Program Files\\Halvenor Player II\\qzr2.exe", "Halvenor Player II", "",
        "C:\\Program Files\\Halvenor Player II\\qzr2.exe",
        "C:\\Program Files\\Halvenor Player II\\", 0},
       "player.LNK"},
      // Windows-1252 text beyond ASCII goes through both the ANSI and the UTF-16 fields.
      {{"C:\\Programme\\M\xFCller\\readme.txt", "Lies mich \x80", "-x \"a b\"",
        "C:\\Programme\\M\xFCller\\qzr2i.ico", "C:\\Programme\\M\xFCller\\", 3},
       "M\xFCller.LNK"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fields.description);
    const std::string linkPath = "C:\\" + c.linkName;
    ASSERT_EQ(SaveLink(c.fields, linkPath), win::S_OK);
    const auto host = win::ToHost(linkPath);
    ASSERT_TRUE(host && fs::is_regular_file(*host));

    std::string error;
    const auto link = testenv::ReadLnk(*host, &error);
    ASSERT_TRUE(link) << error;
    EXPECT_EQ(link->localBasePath, c.fields.path);
    EXPECT_EQ(link->localBasePathUnicode, c.fields.path);
    EXPECT_EQ(link->driveType, 3u);
    EXPECT_EQ(link->name, c.fields.description);
    EXPECT_EQ(link->workingDir, c.fields.workingDir);
    EXPECT_EQ(link->iconLocation, c.fields.icon);
    EXPECT_EQ(link->iconIndex, c.fields.iconIndex);
    EXPECT_EQ(link->showCommand, 1u);
    // Empty arguments must leave the field out altogether, so the reader's optional is empty
    // rather than holding "".
    if (c.fields.arguments.empty()) {
      EXPECT_FALSE(link->arguments) << "no argument field for empty arguments";
    } else {
      EXPECT_EQ(link->arguments, c.fields.arguments);
    }

    std::string out;
    ASSERT_EQ(testenv::Run({"lnkinfo", host->string()}, &out), 0) << out;
    EXPECT_NE(out.find("Local path\t\t\t: " + win::AnsiToUtf8(c.fields.path) + "\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("Description\t\t\t: " + win::AnsiToUtf8(c.fields.description) + "\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("Working directory\t\t: " + win::AnsiToUtf8(c.fields.workingDir) + "\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("Icon location\t\t\t: " + win::AnsiToUtf8(c.fields.icon) + "\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("Icon index\t\t\t: " + std::to_string(c.fields.iconIndex) + "\n"),
              std::string::npos)
        << out;
    // lnkinfo prints the arguments line only when the link has the field, which must be exactly
    // when arguments are not empty.
    EXPECT_EQ(out.find("Command line arguments") == std::string::npos, c.fields.arguments.empty())
        << out;
  }
}

// The second save names "X.LNK" and must write over "x.lnk"; the folder must then hold x.lnk as
// its one regular file, with no copy in another letter case and no scratch file; folders are not
// counted.
TEST_F(ShellLinkTest, SaveReplacesAnExistingLinkAndLeavesNoScratchFile) {
  const Fields first{"C:\\a.exe", "A", "", "C:\\a.exe", "C:\\", 0};
  const Fields second{"C:\\b.exe", "B", "", "C:\\b.exe", "C:\\", 0};
  ASSERT_EQ(SaveLink(first, "C:\\x.lnk"), win::S_OK);
  // Letter case of an existing link does not matter, as on Windows.
  ASSERT_EQ(SaveLink(second, "C:\\X.LNK"), win::S_OK);
  const auto link = testenv::ReadLnk(driveC() / "x.lnk");
  ASSERT_TRUE(link);
  EXPECT_EQ(link->localBasePath, "C:\\b.exe");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(driveC())) {
    if (entry.is_regular_file()) {
      names.push_back(entry.path().filename().string());
    }
  }
  EXPECT_EQ(names, std::vector<std::string>{"x.lnk"});
}

TEST_F(ShellLinkTest, SaveFailsWhereWindowsRefuses) {
  const Fields fields{"C:\\a.exe", "A", "", "C:\\a.exe", "C:\\", 0};
  // A missing folder.
  EXPECT_TRUE(win::FAILED(SaveLink(fields, "C:\\missing\\a.lnk")));
  // The failed save must not create the missing folder either.
  EXPECT_FALSE(fs::exists(driveC() / "missing"));

  // A read-only link stays as it was.
  testenv::WriteFile(driveC() / "ro.lnk", "old");
  // The file's owner write bit is removed, so the save must fail and the old content "old" must
  // stay as it was.
  fs::permissions(driveC() / "ro.lnk", fs::perms::owner_write, fs::perm_options::remove);
  EXPECT_TRUE(win::FAILED(SaveLink(fields, "C:\\ro.lnk")));
  EXPECT_EQ(testenv::ReadFile(driveC() / "ro.lnk"), "old");

  // A folder that may not be written gets no link, not even a scratch file. (On Windows a
  // folder's read-only attribute stops no new file; its access list does.)
#ifndef _WIN32
  fs::create_directories(driveC() / "locked");
  fs::permissions(driveC() / "locked", fs::perms::owner_write, fs::perm_options::remove);
  EXPECT_TRUE(win::FAILED(SaveLink(fields, "C:\\locked\\a.lnk")));
  // fs::is_empty shows that no scratch file was left behind in the folder.
  EXPECT_TRUE(fs::is_empty(driveC() / "locked"));
#endif
}

}  // namespace
