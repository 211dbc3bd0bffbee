// The layer's new file made in a folder before its name is known, as the extraction library
// writes a member: committed under a name that it may or may not replace, with the member's
// date. Whatever a commit refuses stays as it was, links included, and no temporary file is
// left behind.
#include "platform/host_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "kit/listing.h"
#include "tests/support/test_env.h"

namespace fs = std::filesystem;

namespace {

constexpr time_t kMemberDate = 1000000000;  // 2001-09-09
const std::string kBytes = "the member's bytes";

struct Case {
  std::string what;
  std::function<void(const fs::path& folder, const fs::path& outside)> place;  // at "name"
  win::Replace rule;
  bool committed;
};

const std::vector<Case> kCases{
    {"a new name, no replacing", [](const fs::path&, const fs::path&) {}, win::Replace::Never,
     true},
    {"a new name, replacing", [](const fs::path&, const fs::path&) {}, win::Replace::Existing,
     true},
    {"a file at the name, no replacing",
     [](const fs::path& folder, const fs::path&) { testenv::WriteFile(folder / "name", "old"); },
     win::Replace::Never, false},
    {"a link at the name to a file elsewhere, no replacing",
     [](const fs::path& folder, const fs::path& outside) {
       fs::create_symlink(outside / "theirs.txt", folder / "name");
     },
     win::Replace::Never, false},
    {"a link at the name that leads nowhere, no replacing",
     [](const fs::path& folder, const fs::path& outside) {
       fs::create_symlink(outside / "missing.txt", folder / "name");
     },
     win::Replace::Never, false},
    {"a folder at the name, replacing",
     [](const fs::path& folder, const fs::path&) { fs::create_directory(folder / "name"); },
     win::Replace::Existing, false},
    {"a file at the name, replacing",
     [](const fs::path& folder, const fs::path&) { testenv::WriteFile(folder / "name", "old"); },
     win::Replace::Existing, true},
    {"a link at the name to a file elsewhere, replacing",
     [](const fs::path& folder, const fs::path& outside) {
       fs::create_symlink(outside / "theirs.txt", folder / "name");
     },
     win::Replace::Existing, true},
    {"a second name of a file elsewhere, replacing",
     [](const fs::path& folder, const fs::path& outside) {
       fs::create_hard_link(outside / "theirs.txt", folder / "name");
     },
     win::Replace::Existing, true},
};

TEST(NewFileInFolder, CommitsUnderItsNameOrLeavesEverythingAsItWas) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    testenv::TempDir tmp;
    const fs::path folder = tmp.path() / "folder";
    const fs::path outside = tmp.path() / "outside";
    testenv::WriteFile(outside / "theirs.txt", "not ours");
    fs::create_directory(folder);
    c.place(folder, outside);
    const kit::Tree before = kit::ReadTree(tmp.path());

    {
      win::NewFile file(win::NewFile::InFolder{folder});
      ASSERT_TRUE(file.ok()) << std::strerror(errno);
      ASSERT_TRUE(file.Write(kBytes.data(), kBytes.size()));
      ASSERT_TRUE(file.SetModificationTime(kMemberDate));
      ASSERT_TRUE(file.Close());
      errno = 0;
      EXPECT_EQ(file.Commit(folder / "name", c.rule), c.committed);
      if (!c.committed && c.rule == win::Replace::Never) {
        EXPECT_EQ(errno, EEXIST);
      }
    }

    kit::Tree after = kit::ReadTree(tmp.path());
    // Whatever was elsewhere is untouched: a link at the name was replaced, never followed.
    EXPECT_EQ(testenv::ReadFile(outside / "theirs.txt"), "not ours");
    if (c.committed) {
      const kit::Entry placed = after.at("folder/name");
      EXPECT_EQ(placed.kind, kit::EntryKind::File);
      EXPECT_EQ(placed.bytes, kBytes);
      struct stat info {};
      ASSERT_EQ(lstat((folder / "name").c_str(), &info), 0);
      EXPECT_EQ(info.st_mtime, kMemberDate);
      EXPECT_EQ(info.st_nlink, 1u);
      after.erase("folder/name");
      kit::Tree rest = before;
      rest.erase("folder/name");
      // Nothing else came or went: no temporary file beside it.
      EXPECT_EQ(after, rest);
    } else {
      // The entry at the name is as it was, and the temporary file has gone with the object.
      EXPECT_EQ(after, before);
    }
  }
}

TEST(NewFileInFolder, NoCommitLeavesNothing) {
  testenv::TempDir tmp;
  {
    win::NewFile file(win::NewFile::InFolder{tmp.path()});
    ASSERT_TRUE(file.ok());
    ASSERT_TRUE(file.Write(kBytes.data(), kBytes.size()));
    EXPECT_EQ(kit::FolderNames(tmp.path()).size(), 1u);
  }
  EXPECT_EQ(kit::FolderNames(tmp.path()), std::vector<std::string>{});
}

TEST(NewFileInFolder, InAMissingFolderFailsAndCommitsNothing) {
  testenv::TempDir tmp;
  {
    win::NewFile file(win::NewFile::InFolder{tmp.path() / "missing"});
    EXPECT_FALSE(file.ok());
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(file.Commit(tmp.path() / "name", win::Replace::Never));
  }
  EXPECT_EQ(kit::FolderNames(tmp.path()), std::vector<std::string>{});
}

}  // namespace
