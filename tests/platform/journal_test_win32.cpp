// The journal of a job on Windows itself: the face's changes (files, folders, renames,
// attributes) are recorded and undone in reverse, a committed job lets go of what it set aside,
// a run that was killed is undone by the next one, and a journal damaged in its middle is left
// alone. The journal is its owner's alone by its access list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "kit/run.h"
#include "platform/changes.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/host_file.h"
#include "platform/journal.h"
#include "platform/prefix.h"
#include "tests/support/test_env.h"

#include "platform/system_api_win32.h"
// After windows.h, which it needs.
#include <aclapi.h>

namespace fs = std::filesystem;

namespace {

using win::Recovery;

constexpr char kChildPrefix[] = "QZR_JOURNAL_CHILD_PREFIX";

// Every entry under a folder: a file's bytes or a folder's mark, with its DOS attributes.
using Tree = std::map<std::wstring, std::string>;
Tree ReadTree(const fs::path& root) {
  Tree tree;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const DWORD attributes = ::GetFileAttributesW(entry.path().c_str()) &
                             (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                              FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY);
    tree[entry.path().lexically_relative(root).wstring()] =
        std::to_string(attributes) + ":" +
        (entry.is_directory() ? "<folder>" : testenv::ReadFile(entry.path()));
  }
  return tree;
}

// The files that a product folder holds before the job.
void MakeProduct(const fs::path& folder) {
  testenv::WriteFile(folder / "kept.txt", "the user's");
  testenv::WriteFile(folder / "replaced.txt", "before");
  testenv::WriteFile(folder / "deleted.txt", "to be deleted");
  testenv::WriteFile(folder / "moved.txt", "to be moved");
  testenv::WriteFile(folder / "settings.ini", "[a]");
  ASSERT_TRUE(::SetFileAttributesW((folder / "settings.ini").c_str(),
                                   FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
}

// A reinstallation's kinds of change, through the face as the engine makes them.
void Reinstall() {
  ASSERT_TRUE(
      win::ReplaceFileContents(win::DriveRoot('C').value() / "Product" / "replaced.txt", "after"));
  ASSERT_TRUE(win::DeleteFile("C:\\Product\\deleted.txt"));
  ASSERT_TRUE(win::MoveFile("C:\\Product\\moved.txt", "C:\\Product\\new name.txt"));
  ASSERT_TRUE(win::CreateDirectory("C:\\Product\\sub"));
  ASSERT_TRUE(
      win::ReplaceFileContents(win::DriveRoot('C').value() / "Product" / "sub" / "new.txt", "new"));
  ASSERT_TRUE(win::SetFileAttributes("C:\\Product\\settings.ini", FILE_ATTRIBUTE_ARCHIVE));
}

class WindowsJournalTest : public testenv::PrefixTest {
 protected:
  fs::path folder() const { return driveC() / "Product"; }
  fs::path journalFile() const { return win::JournalFile(); }
  Tree Drive() const { return ReadTree(driveC()); }

  void SetUp() override {
    PrefixTest::SetUp();
    MakeProduct(folder());
  }
};

TEST_F(WindowsJournalTest, AFailedJobIsUndoneInReverse) {
  const Tree before = Drive();
  {
    win::Journal journal(journalFile(), "test");
    Reinstall();
    EXPECT_NE(Drive(), before);
    journal.RollBack();
  }
  EXPECT_EQ(Drive(), before);
  EXPECT_FALSE(fs::exists(journalFile()));
}

TEST_F(WindowsJournalTest, ACommittedJobKeepsItsChangesAndLetsGoOfWhatItSetAside) {
  {
    win::Journal journal(journalFile(), "test");
    Reinstall();
    journal.Commit();
  }
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"kept.txt", "new name.txt", "replaced.txt",
                                             "settings.ini", "sub"}));
  EXPECT_EQ(testenv::ReadFile(folder() / "replaced.txt"), "after");
  EXPECT_FALSE(fs::exists(journalFile()));
}

// Windows refuses to delete a read-only file, and a job's deletion of one is refused the same,
// with nothing recorded that an undo would have to take back.
TEST_F(WindowsJournalTest, AReadOnlyFileIsNotDeletedInAJob) {
  const Tree before = Drive();
  win::Journal journal(journalFile(), "test");
  EXPECT_FALSE(win::DeleteFile("C:\\Product\\settings.ini"));
  journal.RollBack();
  EXPECT_EQ(Drive(), before);
}

// The user that the process runs as.
std::vector<BYTE> TokenUserInformation() {
  HANDLE token = nullptr;
  EXPECT_TRUE(::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token));
  DWORD size = 0;
  ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<BYTE> user(size);
  EXPECT_TRUE(::GetTokenInformation(token, TokenUser, user.data(), size, &size));
  ::CloseHandle(token);
  return user;
}

// A symbolic link to a file outside, as the system makes one: Windows' own, or, under Wine,
// a Unix link made by ln (which Wine runs as itself) between the Unix paths that Wine gives.
// False when neither can be made.
bool MakeFileLink(const fs::path& link, const fs::path& target) {
  using UnixName = char*(CDECL*)(LPCWSTR);
  const auto unixName = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (!unixName) {
    return ::CreateSymbolicLinkW(link.c_str(), target.c_str(),
                                 SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) &&
           fs::exists(link);
  }
  char* linkName = unixName(link.c_str());
  char* targetName = unixName(target.c_str());
  // Wine neither waits for a Unix program nor passes on its exit code: the link tells, once it
  // is there.
  if (linkName && targetName) {
    kit::Run({"Z:\\bin\\ln", "-s", targetName, linkName});
  }
  ::HeapFree(::GetProcessHeap(), 0, linkName);
  ::HeapFree(::GetProcessHeap(), 0, targetName);
  for (int wait = 0; wait < 200 && !fs::exists(link); ++wait) {
    ::Sleep(50);
  }
  return fs::exists(link);
}

// A link in the product's folder that leads to a user's file outside: replacing it, deleting it
// and undoing both never reach the file it leads to. (Under Wine a rename or a deletion through
// a Unix link acts on what it leads to, so there the layer refuses to change such a link.)
TEST_F(WindowsJournalTest, WhatALinkLeadsToIsNeverChanged) {
  const fs::path outside = prefix().parent_path() / "outside";
  testenv::WriteFile(outside / "keep.txt", "the user's");
  testenv::WriteFile(outside / "keep2.txt", "the user's too");
  if (!MakeFileLink(folder() / "license.txt", outside / "keep.txt") ||
      !MakeFileLink(folder() / "readme.txt", outside / "keep2.txt")) {
    GTEST_SKIP() << "this system makes no symbolic links here";
  }
  for (const bool commit : {false, true}) {
    {
      win::Journal journal(journalFile(), "test");
      static_cast<void>(win::ReplaceFileContents(folder() / "license.txt", "new"));
      static_cast<void>(win::DeleteFile("C:\\Product\\readme.txt"));
      commit ? journal.Commit() : journal.RollBack();
    }
    EXPECT_EQ(testenv::ReadFile(outside / "keep.txt"), "the user's") << commit;
    EXPECT_EQ(testenv::ReadFile(outside / "keep2.txt"), "the user's too") << commit;
    EXPECT_FALSE(fs::exists(journalFile()));
  }
}

// Windows keeps the current folder open: a folder that the job made and the extraction made
// current still goes with the job's undo.
TEST_F(WindowsJournalTest, TheUndoRemovesAFolderThatIsCurrent) {
  const fs::path work = driveC() / "work";
  {
    win::Journal journal(journalFile(), "test");
    ASSERT_TRUE(win::MakeFolder(work));
    ASSERT_TRUE(::SetCurrentDirectoryW(work.c_str()));
    journal.RollBack();
  }
  EXPECT_FALSE(fs::exists(work));
  EXPECT_FALSE(fs::exists(journalFile()));
}

// What a job replaced goes once it has succeeded, a read-only file too; and one that a program
// still holds open (a player that runs from it) is left for Windows to delete when it starts
// again, without holding the job up.
TEST_F(WindowsJournalTest, WhatAJobReplacedGoesEvenWhenItIsHeld) {
  testenv::WriteFile(folder() / "qzr2.exe", "old player");
  {
    win::Journal journal(journalFile(), "test");
    ASSERT_TRUE(win::ReplaceFileContents(folder() / "settings.ini", "[b]"));
    ASSERT_TRUE(win::ReplaceFileContents(folder() / "qzr2.exe", "new player"));
    fs::path held;
    for (const auto& entry : fs::directory_iterator(folder())) {
      if (testenv::ReadFile(entry.path()) == "old player") {
        held = entry.path();
      }
    }
    ASSERT_FALSE(held.empty());
    // Open as a running program's file is: not to be deleted while it is.
    const HANDLE running = ::CreateFileW(held.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(running, INVALID_HANDLE_VALUE);
    journal.Commit();
    ::CloseHandle(running);
    EXPECT_TRUE(fs::exists(held));  // until Windows starts again
  }
  EXPECT_FALSE(fs::exists(journalFile()));
  EXPECT_EQ(testenv::ReadFile(folder() / "settings.ini"), "[b]");
  EXPECT_EQ(testenv::ReadFile(folder() / "qzr2.exe"), "new player");
}

// Only its user may open the journal: each entry of its access list names the user, the owner
// of the user's new files (the Administrators, for an elevated administrator; the system, under
// Wine) or the file's owner, and it inherits nothing from its folder.
TEST_F(WindowsJournalTest, IsItsOwnersAlone) {
  win::Journal journal(journalFile(), "test");
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_EQ(::GetNamedSecurityInfoW(journalFile().c_str(), SE_FILE_OBJECT,
                                    OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                                    nullptr, &dacl, nullptr, &descriptor),
            ERROR_SUCCESS);
  ASSERT_NE(dacl, nullptr);
  EXPECT_GE(dacl->AceCount, 1);
  std::vector<BYTE> user = TokenUserInformation();
  const PSID userSid = reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    ASSERT_TRUE(::GetAce(dacl, i, &ace));
    const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(ace);
    EXPECT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
    EXPECT_EQ(allowed->Header.AceFlags & INHERITED_ACE, 0);
    const PSID named = const_cast<DWORD*>(&allowed->SidStart);
    EXPECT_TRUE(::EqualSid(owner, named) || ::EqualSid(userSid, named) ||
                ::IsWellKnownSid(named, WinLocalSystemSid));
  }
  ::LocalFree(descriptor);
  journal.RollBack();
}

// The child's side of the next case: a job that ends as a killed process ends, with its journal
// left for the next run.
TEST(WindowsJournalChild, RunsAJobAndIsKilled) {
  const char* prefix = std::getenv(kChildPrefix);
  if (!prefix) {
    GTEST_SKIP() << "run by AKilledRunIsUndoneByTheNext";
  }
  win::UsePrefix(prefix);
  auto* journal = new win::Journal(win::JournalFile(), "installation");
  Reinstall();
  static_cast<void>(journal);
  ::TerminateProcess(::GetCurrentProcess(), 0);
}

TEST_F(WindowsJournalTest, AKilledRunIsUndoneByTheNext) {
  const Tree before = Drive();
  ASSERT_TRUE(::SetEnvironmentVariableA(kChildPrefix, prefix().string().c_str()));
  std::string output;
  const int code = kit::Run(
      {win::ModuleHostPath().string(), "--gtest_filter=WindowsJournalChild.RunsAJobAndIsKilled"},
      &output);
  ::SetEnvironmentVariableA(kChildPrefix, nullptr);
  ASSERT_EQ(code, 0) << output;
  ASSERT_TRUE(fs::exists(journalFile())) << output;
  EXPECT_NE(Drive(), before);
  const std::string journal = testenv::ReadFile(journalFile());

  // A journal damaged in its middle is not acted on.
  std::string damaged = journal;
  damaged[damaged.find('\n') + 6] ^= 1;
  testenv::WriteFile(journalFile(), damaged);
  const Recovery refused = win::Journal::Recover(journalFile());
  EXPECT_EQ(refused.result, Recovery::Result::Refused) << refused.message;
  EXPECT_NE(refused.message.find("damaged in its middle"), std::string::npos) << refused.message;

  testenv::WriteFile(journalFile(), journal);
  const Recovery recovery = win::Journal::Recover(journalFile());
  ASSERT_EQ(recovery.result, Recovery::Result::Completed) << recovery.message;
  EXPECT_NE(recovery.message.find("Rolled back the installation"), std::string::npos);
  EXPECT_EQ(Drive(), before);
  EXPECT_FALSE(fs::exists(journalFile()));
}

}  // namespace
