// The layer's face on Windows itself, where Windows' rules are not the prefix's: attributes that
// the file system keeps, names that match without regard to case, symbolic links and junctions
// as reparse points, the ANSI path limits on real paths, Windows' own folders, the named mutex
// and the COM apartment. Each case works in a temporary folder of its own, on the real drives.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "kit/temp_folder.h"
#include "platform/codepage.h"
#include "platform/com.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/inifile.h"
#include "platform/instance.h"
#include "platform/paths.h"
#include "platform/prefix.h"
#include "platform/search.h"
#include "platform/shelllink.h"
#include "tests/platform/native_system_win32.h"
#include "tests/support/lnk_reader.h"
#include "tests/support/test_env.h"

namespace fs = std::filesystem;

namespace {

class NativeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    win::UsePrefix(fs::path());  // the system's own drive C:
    root_ = win::FromHost(tmp_.path());
    ASSERT_TRUE(win::IsDriveAbsolute(root_)) << root_;
  }
  // The Windows path of a name in the test's folder.
  std::string At(const std::string& name) const { return root_ + "\\" + name; }

  kit::TempFolder tmp_;
  std::string root_;
};

TEST_F(NativeTest, PathsAreTheRealOnesWidenedFromTheCodePage) {
  const std::string name = "M\xfcller.txt";  // "ü" in Windows-1252
  if (win::GetACP() != 1252) {
    GTEST_SKIP() << "the name is spelt in Windows-1252";
  }
  testenv::WriteFile(tmp_.path() / L"M\u00fcller.txt", "x");
  EXPECT_TRUE(win::FileExists(At(name)));
  EXPECT_EQ(win::ToHost(At(name)), tmp_.path() / L"M\u00fcller.txt");
  EXPECT_EQ(win::FromHost(tmp_.path() / L"M\u00fcller.txt"), win::GetFullPathName(At(name)));
  EXPECT_EQ(win::GetACP(), nativetest::SystemCodePage());
}

TEST_F(NativeTest, NamesMatchWithoutRegardToCaseAndKeepTheirSpelling) {
  ASSERT_TRUE(win::CreateDirectory(At("Apps")));
  EXPECT_TRUE(win::DirectoryExists(At("APPS")));
  EXPECT_FALSE(win::CreateDirectory(At("apps")));
  ASSERT_TRUE(win::WritePrivateProfileString("S", "k", "v", At("apps\\Setup.ini")));
  EXPECT_EQ(win::GetPrivateProfileString("s", "K", "", At("APPS\\SETUP.INI")), "v");
  // A new name that only changes the case of the old one is the one rename that may meet it.
  EXPECT_TRUE(win::MoveFile(At("Apps\\setup.ini"), At("Apps\\SETUP.ini")));
  win::FileSearch search(At("apps\\*"), 0);
  win::TSearchRec found;
  ASSERT_TRUE(search.Next(found));
  EXPECT_EQ(found.Name, "SETUP.ini");
  EXPECT_FALSE(search.Next(found));
}

// Windows marks a file for the archive when it is written; Wine reports every file so, whatever
// was set. The archive bit is compared where a case sets it.
win::DWORD WithoutArchive(win::DWORD attributes) {
  attributes &= ~win::FILE_ATTRIBUTE_ARCHIVE;
  return attributes == 0 ? win::FILE_ATTRIBUTE_NORMAL : attributes;
}

TEST_F(NativeTest, AttributesAreTheFileSystemsOwn) {
  testenv::WriteFile(tmp_.path() / "a.txt", "a");
  const std::string file = At("a.txt");
  const struct {
    win::DWORD set;
    win::DWORD expected;
  } cases[] = {
      {win::FILE_ATTRIBUTE_READONLY, win::FILE_ATTRIBUTE_READONLY},
      {0x27, 0x27},  // read-only, hidden, system, archive
      {win::FILE_ATTRIBUTE_HIDDEN, win::FILE_ATTRIBUTE_HIDDEN},
      {win::FILE_ATTRIBUTE_SYSTEM | win::FILE_ATTRIBUTE_ARCHIVE, 0x24},
      {0, win::FILE_ATTRIBUTE_NORMAL},
      {win::FILE_ATTRIBUTE_NORMAL, win::FILE_ATTRIBUTE_NORMAL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "set 0x" << std::hex << c.set);
    ASSERT_TRUE(win::SetFileAttributes(file, c.set));
    const win::DWORD read = win::GetFileAttributes(file);
    EXPECT_EQ(WithoutArchive(read), WithoutArchive(c.expected));
    if (c.expected & win::FILE_ATTRIBUTE_ARCHIVE) {
      EXPECT_NE(read & win::FILE_ATTRIBUTE_ARCHIVE, 0u);
    }
    EXPECT_EQ(nativetest::SystemAttributes(tmp_.path() / "a.txt") & 0x07, c.expected & 0x07);
  }
  // A profile written anew keeps the attributes of the file it replaces.
  ASSERT_TRUE(win::SetFileAttributes(file, win::FILE_ATTRIBUTE_HIDDEN));
  ASSERT_TRUE(win::WritePrivateProfileString("S", "k", "v", file));
  EXPECT_EQ(WithoutArchive(win::GetFileAttributes(file)), win::FILE_ATTRIBUTE_HIDDEN);
  // Windows refuses to delete, replace or rewrite a read-only file.
  ASSERT_TRUE(win::SetFileAttributes(file, win::FILE_ATTRIBUTE_READONLY));
  const std::string before = testenv::ReadFile(tmp_.path() / "a.txt");
  EXPECT_FALSE(win::DeleteFile(file));
  EXPECT_FALSE(win::WritePrivateProfileString("S", "k", "w", file));
  EXPECT_TRUE(win::FileExists(file));
  EXPECT_EQ(testenv::ReadFile(tmp_.path() / "a.txt"), before);
  ASSERT_TRUE(win::SetFileAttributes(file, 0));
  EXPECT_TRUE(win::DeleteFile(file));
  EXPECT_FALSE(win::FileExists(file));
}

// A symbolic link and a junction are reparse points: the face's symbolic links.
TEST_F(NativeTest, LinksAreReparsePointsThatAreNeverWrittenThrough) {
  testenv::WriteFile(tmp_.path() / "target" / "f.txt", "f");
  const fs::path fileLink = tmp_.path() / "file-link";
  const fs::path folderLink = tmp_.path() / "folder-link";
  unsigned long error = 0;
  if (!nativetest::MakeSymbolicLink(fileLink, tmp_.path() / "target" / "f.txt", false, error) ||
      !nativetest::MakeSymbolicLink(folderLink, tmp_.path() / "target", true, error)) {
    // Wine 8 answers success and makes nothing.
    GTEST_SKIP() << "this system made no symbolic link for this user (error " << error << ")";
  }
  EXPECT_TRUE(win::IsSymbolicLink(At("file-link")));
  EXPECT_TRUE(win::IsSymbolicLink(At("FOLDER-LINK")));
  EXPECT_FALSE(win::IsSymbolicLink(At("target")));
  EXPECT_FALSE(win::IsSymbolicLink(root_.substr(0, 3)));
  EXPECT_TRUE(win::FileExists(At("file-link")));
  EXPECT_TRUE(win::DirectoryExists(At("folder-link")));
  // What a link leads to is not the link's to change.
  EXPECT_FALSE(win::SetFileAttributes(At("file-link"), win::FILE_ATTRIBUTE_HIDDEN));
  EXPECT_EQ(win::GetFileAttributes(At("target\\f.txt")) & win::FILE_ATTRIBUTE_HIDDEN, 0u);
  // A profile or a link file written at a link's name replaces the link.
  ASSERT_TRUE(win::WritePrivateProfileString("S", "k", "v", At("file-link")));
  EXPECT_FALSE(win::IsSymbolicLink(At("file-link")));
  EXPECT_EQ(testenv::ReadFile(tmp_.path() / "target" / "f.txt"), "f");
  // A link to a folder is a folder's reparse point: DeleteFile leaves it, and RemoveDirectory
  // takes the link away and leaves what it led to.
  EXPECT_FALSE(win::DeleteFile(At("folder-link")));
  EXPECT_TRUE(win::RemoveDirectory(At("folder-link")));
  EXPECT_FALSE(fs::exists(folderLink));
  EXPECT_TRUE(win::FileExists(At("target\\f.txt")));
}

TEST_F(NativeTest, KeepsTheAnsiPathLimitsOnRealPaths) {
  // Folders up to the length at which CreateDirectoryA stops (MAX_PATH less an 8.3 name).
  std::string folder = root_;
  while (folder.size() + 9 < 230) {
    folder += "\\abcdefgh";
    ASSERT_TRUE(win::CreateDirectory(folder)) << folder.size();
  }
  const std::string last = folder + "\\" + std::string(win::MAX_PATH - 12 - folder.size() - 2, 'x');
  ASSERT_EQ(last.size(), win::MAX_PATH - 13);
  EXPECT_TRUE(win::CreateDirectory(last));
  EXPECT_FALSE(win::CreateDirectory(last + "y"));
  // A file's full path of MAX_PATH - 1 characters is the longest that the ANSI functions take.
  const std::string longest = last + "\\" + std::string(win::MAX_PATH - 1 - last.size() - 1, 'f');
  ASSERT_EQ(longest.size(), win::MAX_PATH - 1);
  EXPECT_TRUE(win::WritePrivateProfileString("S", "k", "v", longest));
  EXPECT_TRUE(win::FileExists(longest));
  EXPECT_FALSE(win::WritePrivateProfileString("S", "k", "v", longest + "g"));
  EXPECT_FALSE(win::ToHost(longest + "g").has_value());
}

TEST_F(NativeTest, SavedShellLinkIsOurOwnFileOverWindowsPaths) {
  testenv::WriteFile(tmp_.path() / "qzr2.exe", std::string(1234, 'x'));
  ASSERT_EQ(win::CoInitialize(nullptr), win::S_OK);
  {
    win::ComPtr<win::IShellLinkA> link;
    ASSERT_EQ(win::CoCreateInstance(win::CLSID_ShellLink, nullptr, win::CLSCTX_INPROC_SERVER,
                                    win::IID_IShellLinkA, link.Out()),
              win::S_OK);
    ASSERT_EQ(link->SetPath(At("qzr2.exe").c_str()), win::S_OK);
    ASSERT_EQ(link->SetDescription("Halvenor Player II"), win::S_OK);
    win::ComPtr<win::IPersistFile> file;
    ASSERT_EQ(link->QueryInterface(win::IID_IPersistFile, file.Out()), win::S_OK);
    const std::u16string name = win::AnsiToWide(At("Player.lnk"));
    ASSERT_EQ(file->Save(name.c_str(), true), win::S_OK);
  }
  win::CoUninitialize();
  const auto lnk = testenv::ReadLnk(tmp_.path() / "Player.lnk");
  ASSERT_TRUE(lnk.has_value());
  EXPECT_EQ(lnk->localBasePath, win::GetFullPathName(At("qzr2.exe")));
  EXPECT_EQ(lnk->fileSize, 1234u);
  EXPECT_EQ(lnk->name, "Halvenor Player II");
}

TEST_F(NativeTest, FoldersAreWindowsOwn) {
  const std::string temp = win::GetTempPath();
  ASSERT_FALSE(temp.empty());
  EXPECT_EQ(temp.back(), '\\');
  EXPECT_TRUE(win::DirectoryExists(temp));
  const auto startMenu = win::GetSpecialFolderLocation(win::CSIDL_STARTMENU);
  const auto programs = win::GetSpecialFolderLocation(win::CSIDL_PROGRAMS);
  ASSERT_TRUE(startMenu && programs);
  EXPECT_EQ(*programs, *startMenu + "\\Programs");
  EXPECT_FALSE(win::GetSpecialFolderLocation(0x7777).has_value());
  EXPECT_TRUE(win::DirectoryExists(win::GetWindowsDirectory()));
  EXPECT_EQ(win::GetSystemDirectory(), win::GetWindowsDirectory() + "\\system32");
  EXPECT_TRUE(win::FileExists(win::GetModuleFileName()));
  EXPECT_TRUE(win::GetModuleFileName().ends_with("test_platform.exe"));
}

TEST_F(NativeTest, TheCurrentFolderIsTheProcesss) {
  const fs::path before = fs::current_path();
  ASSERT_TRUE(win::SetCurrentDirectory(root_));
  EXPECT_EQ(win::GetCurrentDirectory(), win::GetFullPathName(root_));
  EXPECT_TRUE(fs::equivalent(fs::current_path(), tmp_.path()));
  ASSERT_TRUE(win::CreateDirectory("sub"));
  EXPECT_TRUE(fs::is_directory(tmp_.path() / "sub"));
  EXPECT_FALSE(win::SetCurrentDirectory("none"));
  // The folder that a process works in is not removed under it.
  ASSERT_TRUE(win::SetCurrentDirectory("sub"));
  EXPECT_FALSE(win::RemoveDirectory(At("sub")));
  fs::current_path(before);
  EXPECT_TRUE(win::RemoveDirectory(At("sub")));
}

TEST(NativeInstance, OneSetupProgramAtATime) {
  win::UsePrefix(fs::path());
  auto first = std::make_unique<win::InstanceLock>();
  ASSERT_EQ(first->TryAcquire(), win::InstanceLock::Result::Held);
  EXPECT_EQ(first->TryAcquire(), win::InstanceLock::Result::Held);
  win::InstanceLock second;
  EXPECT_EQ(second.TryAcquire(), win::InstanceLock::Result::Busy);
  EXPECT_FALSE(second.Held());
  first.reset();
  EXPECT_EQ(second.TryAcquire(), win::InstanceLock::Result::Held);
}

}  // namespace
