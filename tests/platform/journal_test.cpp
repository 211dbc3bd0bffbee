// The journal of a job, in-process: what the layer's change functions record is undone in
// reverse, and a journal that a killed run left is completed by the next one, as far as its
// records go and no further.
#include "platform/journal.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "kit/listing.h"
#include "platform/changes.h"
#include "platform/host_file.h"
#include "tests/support/test_env.h"

namespace fs = std::filesystem;

namespace {

class JournalTest : public testenv::PrefixTest {
 protected:
  fs::path folder() const { return driveC() / "Product"; }
  fs::path journalFile() const { return tmp_.path() / "journal"; }
};

// A job that replaces a file, deletes one, renames one and makes a folder, then fails: each
// comes back as it was, byte for byte and name for name.
TEST_F(JournalTest, AFailedJobIsUndoneInReverse) {
  testenv::WriteFile(folder() / "kept.txt", "the user's");
  testenv::WriteFile(folder() / "replaced.txt", "before");
  testenv::WriteFile(folder() / "deleted.txt", "to be deleted");
  testenv::WriteFile(folder() / "moved.txt", "to be moved");
  const kit::Tree before = kit::ReadTree(tmp_.path() / "prefix");
  {
    win::Journal journal(journalFile(), "test");
    ASSERT_TRUE(win::ReplaceFileContents(folder() / "replaced.txt", "after"));
    ASSERT_TRUE(win::RemoveEntry(folder() / "deleted.txt"));
    ASSERT_TRUE(win::RenameEntry(folder() / "moved.txt", folder() / "new name.txt"));
    ASSERT_TRUE(win::MakeFolder(folder() / "sub"));
    ASSERT_TRUE(win::ReplaceFileContents(folder() / "sub" / "new.txt", "new"));
    EXPECT_EQ(kit::FolderNames(folder()).size(), 6u);  // one of them set aside
    journal.RollBack();
  }
  EXPECT_EQ(kit::ReadTree(tmp_.path() / "prefix"), before);
  EXPECT_FALSE(fs::exists(journalFile()));
}

// Success lets go of what the job set aside and removes the folders it emptied.
TEST_F(JournalTest, ACommittedJobDisposesOfWhatItSetAside) {
  testenv::WriteFile(folder() / "gone" / "file.txt", "old");
  {
    win::Journal journal(journalFile(), "test");
    ASSERT_TRUE(win::RemoveEntry(folder() / "gone" / "file.txt"));
    ASSERT_TRUE(win::RemoveFolder(folder() / "gone"));
    EXPECT_TRUE(fs::exists(folder() / "gone"));
    journal.Commit();
  }
  EXPECT_EQ(kit::FolderNames(folder()), std::vector<std::string>{});
}

// The next run finds a journal with a record cut short at its end (the run died while writing
// it, so the change was never made) and one whose placement was since replaced by another
// file: it undoes what the records say, and touches neither the cut record's path nor the
// other file.
TEST_F(JournalTest, RecoveryUndoesWhatTheRecordsSayAndNoMore) {
  fs::create_directories(folder());
  testenv::WriteFile(folder() / "ours.txt", "placed by the killed run");
  testenv::WriteFile(folder() / "theirs.txt", "not placed by it");
  testenv::WriteFile(folder() / "cut.txt", "the user's");
  struct stat ours {};
  struct stat cut {};
  ASSERT_EQ(::lstat((folder() / "ours.txt").c_str(), &ours), 0);
  ASSERT_EQ(::lstat((folder() / "cut.txt").c_str(), &cut), 0);
  const std::string placed = "place " + (folder() / "t1").string() + " " +
                             (folder() / "ours.txt").string() + " " + std::to_string(ours.st_dev) +
                             " " + std::to_string(ours.st_ino) + "\n";
  const std::string replaced = "place " + (folder() / "t2").string() + " " +
                               (folder() / "theirs.txt").string() + " " +
                               std::to_string(ours.st_dev) + " 1\n";
  const std::string unfinished = "place " + (folder() / "t3").string() + " " +
                                 (folder() / "cut.txt").string() + " " +
                                 std::to_string(cut.st_dev) + " " + std::to_string(cut.st_ino);
  testenv::WriteFile(journalFile(),
                     "qzr-setup-journal 1 installation 1\n" + placed + replaced + unfinished);

  const auto done = win::Journal::Recover(journalFile());
  ASSERT_TRUE(done);
  EXPECT_NE(done->find("Rolled back the installation"), std::string::npos) << *done;
  EXPECT_EQ(kit::FolderNames(folder()), (std::vector<std::string>{"cut.txt", "theirs.txt"}));
  EXPECT_FALSE(fs::exists(journalFile()));
  EXPECT_FALSE(win::Journal::Recover(journalFile()));
}

// A file at the journal's name that is no journal of ours is left for someone to look at.
TEST_F(JournalTest, AForeignFileIsKeptAsDamaged) {
  testenv::WriteFile(journalFile(), "something else entirely\n");
  const auto done = win::Journal::Recover(journalFile());
  ASSERT_TRUE(done);
  EXPECT_EQ(testenv::ReadFile(journalFile().string() + ".damaged"), "something else entirely\n");
  EXPECT_FALSE(fs::exists(journalFile()));
}

}  // namespace
