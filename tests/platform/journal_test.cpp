// The journal of a job, in-process: what the layer's change functions record is undone in
// reverse; a journal that a killed run left is completed by the next one, as far as its records
// go and no further, and as often as it takes; and a journal that is not this user's for this
// prefix is left alone with nothing changed.
#include "platform/journal.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "kit/listing.h"
#include "platform/changes.h"
#include "platform/fault_seam.h"
#include "platform/host_file.h"
#include "platform/prefix.h"
#include "tests/support/test_env.h"

namespace fs = std::filesystem;

namespace {

using win::Recovery;

class JournalTest : public testenv::PrefixTest {
 protected:
  fs::path folder() const { return driveC() / "Product"; }
  fs::path journalFile() const { return win::JournalFile(); }
  kit::Tree Prefix() const {
    kit::Tree tree = kit::ReadTree(prefix());
    tree.erase(journalFile().string());
    return tree;
  }

  // Runs `steps` inside a job in a process of its own that ends without undoing anything, as a
  // killed run ends: its journal stays for the next one.
  void LeaveJournal(const std::function<void(win::Journal&)>& steps) {
    const pid_t child = fork();
    if (child == 0) {
      win::Journal journal(journalFile(), "installation");
      steps(journal);
      ::_exit(0);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(fs::exists(journalFile()));
  }

  // A reinstallation's kinds of change: a file replaced, one deleted, one renamed, a folder and a
  // file made in it.
  void Reinstall() {
    ASSERT_TRUE(win::ReplaceFileContents(folder() / "replaced.txt", "after"));
    ASSERT_TRUE(win::RemoveEntry(folder() / "deleted.txt"));
    ASSERT_TRUE(win::RenameEntry(folder() / "moved.txt", folder() / "new name.txt"));
    ASSERT_TRUE(win::MakeFolder(folder() / "sub"));
    ASSERT_TRUE(win::ReplaceFileContents(folder() / "sub" / "new.txt", "new"));
  }

  void SetUp() override {
    PrefixTest::SetUp();
    testenv::WriteFile(folder() / "kept.txt", "the user's");
    testenv::WriteFile(folder() / "replaced.txt", "before");
    testenv::WriteFile(folder() / "deleted.txt", "to be deleted");
    testenv::WriteFile(folder() / "moved.txt", "to be moved");
  }
};

// Each change comes back as it was, byte for byte and name for name.
TEST_F(JournalTest, AFailedJobIsUndoneInReverse) {
  const kit::Tree before = Prefix();
  {
    win::Journal journal(journalFile(), "test");
    Reinstall();
    EXPECT_EQ(kit::FolderNames(folder()).size(), 6u);  // two of them set aside
    journal.RollBack();
  }
  EXPECT_EQ(Prefix(), before);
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
  EXPECT_FALSE(fs::exists(folder() / "gone"));
  EXPECT_FALSE(fs::exists(journalFile()));
}

// The journal is its user's alone, whatever the umask.
TEST_F(JournalTest, IsMadeWithTheModeThatRecoveryTrusts) {
  const mode_t mask = ::umask(0);
  {
    win::Journal journal(journalFile(), "test");
    struct stat info {};
    ASSERT_EQ(::lstat(journalFile().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
  }
  ::umask(mask);
}

// A killed run is undone by the next one; and an undo that is itself cut short, or that runs
// again over what it already put back, leaves the same: the state before the job.
TEST_F(JournalTest, RecoveryCanRunAgainWithTheSameResult) {
  const kit::Tree before = Prefix();
  LeaveJournal([this](win::Journal&) { Reinstall(); });
  const std::string journal = testenv::ReadFile(journalFile());

  const Recovery first = win::Journal::Recover(journalFile());
  ASSERT_EQ(first.result, Recovery::Result::Completed) << first.message;
  EXPECT_NE(first.message.find("Rolled back the installation"), std::string::npos);
  EXPECT_EQ(Prefix(), before);

  // The journal as the disk kept it when the recovery's own removal of it was lost: the undo
  // runs again over the state before the job and changes nothing.
  testenv::WriteFile(journalFile(), journal);
  fs::permissions(journalFile(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(win::Journal::Recover(journalFile()).result, Recovery::Result::Completed);
  EXPECT_EQ(Prefix(), before);
  EXPECT_EQ(win::Journal::Recover(journalFile()).result, Recovery::Result::None);
}

// A step of the recovery that the system refuses keeps the journal, and the recovery after it
// finishes the undo: whichever step fails.
TEST_F(JournalTest, ARecoveryThatFailsIsCompletedByTheNext) {
  const kit::Tree before = Prefix();
  static int failAt = 0;
  static int seen = 0;
  for (failAt = 1;; ++failAt) {
    SCOPED_TRACE("failing undo step " + std::to_string(failAt));
    LeaveJournal([this](win::Journal&) { Reinstall(); });
    seen = 0;
    const win::FaultHook previous = win::SetFaultHook([](win::FileOp, win::FilePhase phase) {
      return phase == win::FilePhase::Undo && ++seen == failAt ? EIO : 0;
    });
    const Recovery failed = win::Journal::Recover(journalFile());
    win::SetFaultHook(previous);
    if (seen < failAt) {
      EXPECT_EQ(failed.result, Recovery::Result::Completed);
      EXPECT_EQ(Prefix(), before);
      break;
    }
    EXPECT_EQ(failed.result, Recovery::Result::Refused);
    EXPECT_TRUE(fs::exists(journalFile()));
    const Recovery next = win::Journal::Recover(journalFile());
    ASSERT_EQ(next.result, Recovery::Result::Completed) << next.message;
    ASSERT_EQ(Prefix(), before);
  }
  EXPECT_GT(failAt, 5);
}

// A job that had succeeded and was killed while it disposed of what it set aside is finished by
// the next run; a step of that finish that the system refuses keeps the journal, whole, for the
// run after it, which finishes the job: the replaced file in the trash with its one note, or
// beside its name as ".bak" where the move into the trash failed.
TEST_F(JournalTest, AFinishThatFailsIsCompletedByTheNext) {
  static int failAt = 0;
  static int seen = 0;
  for (failAt = 1;; ++failAt) {
    SCOPED_TRACE("failing finish step " + std::to_string(failAt));
    fs::remove_all(tmp_.path() / "xdg");
    LeaveJournal([this](win::Journal& journal) {
      ASSERT_TRUE(win::RemoveEntry(folder() / "deleted.txt", win::Disposal::Trash));
      // Ended as it begins to dispose of what it set aside.
      win::SetFaultHook([](win::FileOp, win::FilePhase phase) {
        if (phase == win::FilePhase::Finish) {
          ::_exit(0);
        }
        return 0;
      });
      journal.Commit();
    });
    seen = 0;
    const win::FaultHook previous = win::SetFaultHook([](win::FileOp, win::FilePhase phase) {
      return phase == win::FilePhase::Finish && ++seen == failAt ? EIO : 0;
    });
    const Recovery failed = win::Journal::Recover(journalFile());
    win::SetFaultHook(previous);
    if (seen >= failAt && failed.result == Recovery::Result::Refused) {
      const Recovery next = win::Journal::Recover(journalFile());
      ASSERT_EQ(next.result, Recovery::Result::Completed) << next.message;
    } else {
      ASSERT_EQ(failed.result, Recovery::Result::Completed) << failed.message;
    }
    // In the trash with one note, or, where the move into it failed, kept beside as ".bak".
    const fs::path trash = tmp_.path() / "xdg" / "Trash";
    const bool trashed = fs::exists(trash / "files" / "deleted.txt");
    EXPECT_EQ(
        testenv::ReadFile(trashed ? trash / "files" / "deleted.txt" : folder() / "deleted.txt.bak"),
        "to be deleted");
    EXPECT_EQ(
        kit::FolderNames(trash / "info"),
        trashed ? std::vector<std::string>{"deleted.txt.trashinfo"} : std::vector<std::string>{});
    fs::remove(folder() / "deleted.txt.bak");
    EXPECT_EQ(kit::FolderNames(folder()),
              (std::vector<std::string>{"kept.txt", "moved.txt", "replaced.txt"}));
    for (const std::string& name : kit::FolderNames(prefix())) {
      EXPECT_FALSE(name.starts_with(".qzr-setup-journal")) << "left behind: " << name;
    }
    if (seen < failAt) {
      break;
    }
    testenv::WriteFile(folder() / "deleted.txt", "to be deleted");
  }
  EXPECT_GT(failAt, 2);
}

// A recovery that adds records of its own (the notes of what its finish sends to the trash)
// writes them after the journal's, never over its header: when it cannot complete, the next
// recovery still reads the journal and finishes the job.
TEST_F(JournalTest, ARecoveryAddsItsRecordsAfterTheJournals) {
  LeaveJournal([this](win::Journal& journal) {
    ASSERT_TRUE(win::RemoveEntry(folder() / "replaced.txt", win::Disposal::Trash));
    // Killed as its finish begins: the mark of success is on the disk.
    win::SetFaultHook([](win::FileOp, win::FilePhase phase) {
      if (phase == win::FilePhase::Finish) {
        ::_exit(0);
      }
      return 0;
    });
    journal.Commit();
  });
  const std::string journal = testenv::ReadFile(journalFile());

  const win::FaultHook previous = win::SetFaultHook([](win::FileOp op, win::FilePhase phase) {
    return op == win::FileOp::Flush && phase == win::FilePhase::Finish ? EIO : 0;
  });
  const Recovery failed = win::Journal::Recover(journalFile());
  win::SetFaultHook(previous);
  EXPECT_EQ(failed.result, Recovery::Result::Refused) << failed.message;
  const std::string kept = testenv::ReadFile(journalFile());
  EXPECT_TRUE(kept.starts_with(journal)) << kept;
  EXPECT_NE(kept.find("\ntrashinfo "), std::string::npos) << kept;

  const Recovery next = win::Journal::Recover(journalFile());
  ASSERT_EQ(next.result, Recovery::Result::Completed) << next.message;
  EXPECT_NE(next.message.find("Finished the installation"), std::string::npos) << next.message;
  EXPECT_EQ(testenv::ReadFile(tmp_.path() / "xdg" / "Trash" / "files" / "replaced.txt"), "before");
  EXPECT_FALSE(fs::exists(journalFile()));
}

// A record cut short anywhere in its line was being written when the run ended, so its change
// was never made: the recovery undoes the records before it and touches nothing else.
TEST_F(JournalTest, ARecordCutShortIsNotActedOn) {
  const std::size_t lines = [this] {
    LeaveJournal([](win::Journal&) {});
    const std::string text = testenv::ReadFile(journalFile());
    fs::remove(journalFile());
    return text.size();
  }();
  // Every cut near the line's ends, where its kind and its checksum are, and a sample between:
  // so many bytes from its start, or (negative) short of its end.
  std::vector<long> cuts;
  for (long cut = 0; cut < 160; cut += cut < 12 ? 1 : 7) {
    cuts.push_back(cut);
  }
  for (long back = -12; back < 0; ++back) {
    cuts.push_back(back);
  }
  for (const long wanted : cuts) {
    LeaveJournal([this](win::Journal&) {
      ASSERT_TRUE(win::ReplaceFileContents(folder() / "placed.txt", "placed by the killed run"));
      ASSERT_TRUE(win::RemoveEntry(folder() / "deleted.txt"));
    });
    const std::string whole = testenv::ReadFile(journalFile());
    const std::size_t lastLine = whole.rfind('\n', whole.size() - 2) + 1;
    ASSERT_NE(whole.find("aside ", lastLine), std::string::npos) << whole;
    ASSERT_GT(lastLine, lines);
    const long length = static_cast<long>(whole.size() - lastLine);
    const auto cut =
        static_cast<std::size_t>(wanted < 0 ? length + wanted : std::min(wanted, length - 1));
    SCOPED_TRACE("the last record cut after " + std::to_string(cut) + " bytes");
    // The run died writing the record that sets the file aside: the file stands where it was.
    testenv::WriteFile(journalFile(), whole.substr(0, lastLine + cut));
    fs::permissions(journalFile(), fs::perms::owner_read | fs::perms::owner_write);
    for (const std::string& name : kit::FolderNames(folder())) {
      if (name.starts_with(".qzr~")) {
        fs::rename(folder() / name, folder() / "deleted.txt");
      }
    }
    const Recovery recovery = win::Journal::Recover(journalFile());
    ASSERT_EQ(recovery.result, Recovery::Result::Completed) << recovery.message;
    EXPECT_EQ(testenv::ReadFile(folder() / "deleted.txt"), "to be deleted");
    EXPECT_FALSE(fs::exists(folder() / "placed.txt"));
    EXPECT_FALSE(fs::exists(journalFile()));
  }
}

// Whatever is wrong with a journal that this program did not write for this user and this
// prefix, it is left where it is and nothing it names changes.
TEST_F(JournalTest, AJournalThatIsNotOursIsLeftAlone) {
  struct Case {
    const char* label;
    std::function<void(const fs::path& journal)> spoil;
  };
  const std::vector<Case> cases = {
      {"readable by others", [](const fs::path& j) { fs::permissions(j, fs::perms::all); }},
      {"another user's", [](const fs::path& j) { ASSERT_EQ(::chown(j.c_str(), 65534, 65534), 0); }},
      {"with a second name",
       [this](const fs::path& j) { fs::create_hard_link(j, tmp_.path() / "second name"); }},
      {"a link to a journal",
       [this](const fs::path& j) {
         fs::rename(j, tmp_.path() / "elsewhere");
         fs::create_symlink(tmp_.path() / "elsewhere", j);
       }},
      {"in a prefix of another user's",
       [this](const fs::path&) { ASSERT_EQ(::chown(prefix().c_str(), 65534, 65534), 0); }},
      {"with a record that does not chain",
       [](const fs::path& j) {
         std::string text = testenv::ReadFile(j);
         text.insert(text.find('\n') + 1, "run /bin/sh -c id *00000000\n");
         testenv::WriteFile(j, text);
         fs::permissions(j, fs::perms::owner_read | fs::perms::owner_write);
       }},
      {"of another version",
       [](const fs::path& j) {
         std::string text = testenv::ReadFile(j);
         const std::size_t end = text.find('\n');
         std::string header = text.substr(0, text.rfind(" *", end));
         header.replace(header.find(" 2 "), 3, " 3 ");
         char checksum[16];
         std::snprintf(checksum, sizeof checksum, " *%08x", win::journal::ChainChecksum(0, header));
         testenv::WriteFile(j, header + checksum + "\n");
         fs::permissions(j, fs::perms::owner_read | fs::perms::owner_write);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LeaveJournal([this](win::Journal&) { Reinstall(); });
    c.spoil(journalFile());
    const kit::Tree killed = kit::ReadTree(prefix());
    const Recovery recovery = win::Journal::Recover(journalFile());
    EXPECT_EQ(recovery.result, Recovery::Result::Refused) << recovery.message;
    EXPECT_EQ(kit::ReadTree(prefix()), killed);
    ASSERT_EQ(::chown(prefix().c_str(), 0, 0), 0);
    fs::remove(journalFile());
    fs::remove(tmp_.path() / "second name");
    fs::remove(tmp_.path() / "elsewhere");
    fs::remove_all(folder());
    SetUp();
  }
}

// A journal that another prefix's run left, copied here, names the other prefix: nothing of
// either prefix changes.
TEST_F(JournalTest, AJournalOfAnotherPrefixIsLeftAlone) {
  LeaveJournal([this](win::Journal&) { Reinstall(); });
  const fs::path other = tmp_.path() / "other";
  const kit::Tree first = kit::ReadTree(prefix());
  win::UsePrefix(other);
  fs::copy_file(journalFile().string().replace(0, other.string().size(), prefix().string()),
                win::JournalFile());
  const Recovery recovery = win::Journal::Recover(win::JournalFile());
  EXPECT_EQ(recovery.result, Recovery::Result::Refused);
  EXPECT_NE(recovery.message.find("another prefix"), std::string::npos) << recovery.message;
  EXPECT_EQ(kit::ReadTree(prefix()), first);
  EXPECT_TRUE(fs::exists(win::JournalFile()));
}

// A read error is no damage: the journal stays, the run stops, and once the disk reads again
// the next run completes it.
TEST_F(JournalTest, AReadErrorKeepsTheJournal) {
  const kit::Tree before = Prefix();
  LeaveJournal([this](win::Journal&) { Reinstall(); });
  const std::string journal = testenv::ReadFile(journalFile());
  const win::FaultHook previous = win::SetFaultHook(
      [](win::FileOp op, win::FilePhase) { return op == win::FileOp::Read ? EIO : 0; });
  const Recovery failed = win::Journal::Recover(journalFile());
  win::SetFaultHook(previous);
  EXPECT_EQ(failed.result, Recovery::Result::Refused);
  EXPECT_NE(failed.message.find("Input/output error"), std::string::npos) << failed.message;
  EXPECT_EQ(testenv::ReadFile(journalFile()), journal);
  EXPECT_EQ(win::Journal::Recover(journalFile()).result, Recovery::Result::Completed);
  EXPECT_EQ(Prefix(), before);
}

// Runs killed before their journal's header was on the disk changed nothing; each such journal
// is kept under a name of its own, and none stands in the way of the next.
TEST_F(JournalTest, DamagedJournalsAreKeptUnderNamesOfTheirOwn) {
  for (const std::string damaged : {"", "qzr-setup-journal 2 installation 12", "\x00\x00\x00"}) {
    testenv::WriteFile(journalFile(), damaged);
    fs::permissions(journalFile(), fs::perms::owner_read | fs::perms::owner_write);
    const Recovery recovery = win::Journal::Recover(journalFile());
    EXPECT_EQ(recovery.result, Recovery::Result::Completed) << recovery.message;
    EXPECT_FALSE(fs::exists(journalFile()));
  }
  int kept = 0;
  for (const std::string& name : kit::FolderNames(prefix())) {
    kept += name.starts_with(".qzr-setup-journal.damaged-") ? 1 : 0;
  }
  EXPECT_EQ(kept, 3);
}

}  // namespace
