// Every file operation of an installation, a reinstallation and a removal, failed in turn
// (ENOSPC or EIO) or ended there by SIGKILL, each in a process of its own, as SQLite's I/O-error
// and crash tests walk every write. After a failed run the prefix, the home folders and the
// trash are exactly as before it; where the job passes over what failed, as it passes over a
// shortcut it cannot make or a file it cannot delete, they hold nothing but what was there
// before and what a complete run leaves. A killed run is healed by the next setup program:
// undone, or finished once it had succeeded.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "kit/distribution.h"
#include "kit/listing.h"
#include "platform/fault_seam.h"
#include "tests/support/test_env.h"

namespace fs = std::filesystem;

namespace {

enum class Job { Installation, Reinstallation, Removal };

// Each job's walk is cut into shards that run side by side: operation n belongs to shard
// n % kShards.
constexpr int kShards = 4;

struct Walk {
  Job job;
  int shard;
};

std::string WalkName(const Walk& walk) {
  static const char* const kNames[] = {"Installation", "Reinstallation", "Removal"};
  return std::string(kNames[static_cast<int>(walk.job)]) + "Shard" + std::to_string(walk.shard);
}

struct Operation {
  win::FileOp op;
  win::FilePhase phase;
};

constexpr char kDestination[] = "C:\\Halvenor";
// What the next setup program says in a prefix where nothing is installed beside it.
constexpr int kNotInstalled = 6;

// A prefix with the product's distribution, the user's own menu entry and trash, and a registry
// that a stand-in for Wine's `reg` keeps in the prefix's files; for a reinstallation and a
// removal, an installation with the user's notes in its folder.
class WalkFixture : public ::testing::Test {
 protected:
  virtual Job job() const = 0;

  void SetUp() override {
    kit::DistributionOptions options;
    options.setupProgram = QZR_FAULTY_SETUP;
    kit::MakeDistribution(dist(), options);
    fs::create_directories(work());
    testenv::MakeStandInPrefix(
        work() / "prefix",
        [this](const std::vector<std::string>& arguments) { return Run(dist(), arguments).code; });
    if (HasFatalFailure()) {
      return;
    }
    // The user's own menu entry and trash, which no run may touch.
    testenv::WriteFile(work() / "data" / "applications" / "editor.desktop",
                       "[Desktop Entry]\nType=Application\nName=Editor\nExec=editor\n");
    testenv::WriteFile(work() / "data" / "Trash" / "files" / "old.txt", "thrown away");
    testenv::WriteFile(work() / "data" / "Trash" / "info" / "old.txt.trashinfo",
                       "[Trash Info]\nPath=/old.txt\nDeletionDate=2026-01-01T00:00:00\n");
    if (job() != Job::Installation) {
      ASSERT_EQ(Run(dist(), {"/VERYSILENT", std::string("/DIR=") + kDestination}).code, 0);
      testenv::WriteFile(installed() / "notes.txt", "the user's notes");
      testenv::WriteFile(installed() / "readme.txt", "the readme as the user edited it");
    }
    ASSERT_EQ(testenv::Run({"cp", "-a", work().string(), pristine().string()}), 0);
  }

  fs::path work() const { return tmp_.path() / "work"; }
  fs::path pristine() const { return tmp_.path() / "pristine"; }
  fs::path dist() const { return tmp_.path() / "dist"; }
  fs::path installed() const { return work() / "prefix" / "drive_c" / "Halvenor"; }

  using Result = testenv::SetupResult;

  Result Run(const fs::path& folder, const std::vector<std::string>& arguments,
             const std::string& fault = "", const fs::path& log = {}) {
    return testenv::RunSetup(work(), folder, arguments, fault, log);
  }

  Result RunJob(const std::string& fault = "", const fs::path& log = {}) {
    if (job() == Job::Removal) {
      return Run(installed(), {"/UNINSTALL", "/VERYSILENT"}, fault, log);
    }
    return Run(dist(), {"/VERYSILENT", std::string("/DIR=") + kDestination}, fault, log);
  }

  // The next setup program: it finds nothing to remove, after completing what a killed one
  // left.
  Result Heal(const std::string& fault = "", const fs::path& log = {}) {
    return Run(dist(), {"/UNINSTALL", "/VERYSILENT"}, fault, log);
  }

  void Reset() {
    fs::remove_all(work());
    ASSERT_EQ(testenv::Run({"cp", "-a", pristine().string(), work().string()}), 0);
  }

  // Everything the test's prefix and home folders hold. What differs between two runs that do
  // the same (the target's dates in a link, the time a file went to the trash) is left out, and
  // so is the working folder itself, which each program removes when it ends, if it can,
  // whatever the run (its files count).
  kit::Tree State() const {
    kit::Tree tree = kit::ReadTree(work());
    std::erase_if(tree, [](const auto& entry) {
      return entry.first.ends_with("/Temp/qzrinst") && entry.second.kind == kit::EntryKind::Folder;
    });
    testenv::ForgetRunTimes(tree);
    return tree;
  }

  static std::vector<Operation> ReadOperations(const fs::path& log) {
    std::vector<Operation> operations;
    std::ifstream in(log);
    for (long n = 0, op = 0, phase = 0; in >> n >> op >> phase;) {
      operations.push_back({static_cast<win::FileOp>(op), static_cast<win::FilePhase>(phase)});
    }
    return operations;
  }

  std::vector<Operation> CountOperations() {
    const fs::path log = tmp_.path() / "operations";
    const Result result = RunJob("", log);
    EXPECT_EQ(result.code, 0) << result.output;
    return ReadOperations(log);
  }

  testenv::TempDir tmp_;
};

class FaultWalk : public WalkFixture, public ::testing::WithParamInterface<Walk> {
 protected:
  Job job() const override { return GetParam().job; }
};

// Where two states differ, a line each, for the failure message.
std::string Differences(const kit::Tree& got, const kit::Tree& want) {
  std::ostringstream out;
  int shown = 0;
  for (const auto& [path, entry] : got) {
    const auto other = want.find(path);
    if ((other == want.end() || !(other->second == entry)) && shown++ < 12) {
      out << (other == want.end() ? "  left behind: " : "  changed: ") << path << "\n";
    }
  }
  for (const auto& [path, entry] : want) {
    if (!got.contains(path) && shown++ < 12) {
      out << "  missing: " << path << "\n";
    }
  }
  return out.str();
}

// A state that is `want` but for entries that a finish could not move into the trash and kept
// beside their successors instead, as "<name>.bak", which is what a finish does where no trash
// takes a file.
bool KeptAsBackupInstead(const kit::Tree& got, const kit::Tree& want) {
  kit::Tree moved = want;
  for (const auto& [path, entry] : want) {
    constexpr std::string_view kTrashed = "data/Trash/files/";
    if (!path.starts_with(kTrashed) || got.contains(path)) {
      continue;
    }
    const std::string name = path.substr(kTrashed.size());
    const auto backup = std::find_if(got.begin(), got.end(), [&](const auto& other) {
      return other.first.ends_with("/" + name + ".bak") && other.second == entry;
    });
    if (backup == got.end()) {
      return false;
    }
    moved.erase(path);
    moved.erase("data/Trash/info/" + name + ".trashinfo");
    moved.insert(*backup);
  }
  return got == moved;
}

// The files whose final names a run gives them last: a run that could not rename one goes on,
// and leaves it under the name it was unpacked as (the earlier installation's file of the final
// name may be gone by then).
constexpr std::pair<const char*, const char*> kFinalNames[] = {
    {"qzr2t.exe", "qzr2.exe"}, {"qzr2_hlp.hlp", "qzr2.hlp"}, {"qzr2_cnt.cnt", "qzr2.cnt"}};

bool UnpackedUnderItsOwnName(const std::string& path, const kit::Entry& entry,
                             const kit::Tree& complete) {
  const fs::path file(path);
  for (const auto& [unpacked, final] : kFinalNames) {
    if (file.filename() == unpacked) {
      const auto done = complete.find((file.parent_path() / final).string());
      return done != complete.end() && done->second == entry;
    }
  }
  return false;
}

bool FinalNameNotGiven(const std::string& path, const kit::Tree& got) {
  const fs::path file(path);
  for (const auto& [unpacked, final] : kFinalNames) {
    if (file.filename() == final) {
      return got.contains((file.parent_path() / unpacked).string());
    }
  }
  return false;
}

// A shortcut, its menu entry, icon or menu files, which say what the shortcut found of its
// target when it was made.
bool DescribesAShortcut(const std::string& path) {
  std::string lower = path;
  std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
  for (const char* kind : {".lnk", ".desktop", ".png", ".directory", ".menu"}) {
    if (lower.ends_with(kind)) {
      return true;
    }
  }
  return false;
}

// The install record of a run that passed over a step tells of the folder as that run left it:
// each file that it lists is there, with its size ("f <size> <mtime> <name>", the time left
// out).
bool RecordTellsOf(const std::string& path, const kit::Entry& entry, const kit::Tree& got) {
  constexpr std::string_view kRecord = "qzrinst.lst";
  if (!path.ends_with(kRecord)) {
    return false;
  }
  const std::string folder = path.substr(0, path.size() - kRecord.size());
  std::istringstream lines(entry.bytes);
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("f\t")) {
      continue;
    }
    const std::size_t sizeEnd = line.find('\t', 2);
    const std::size_t nameStart = line.find('\t', sizeEnd + 1) + 1;
    const auto file = got.find(folder + line.substr(nameStart));
    if (file == got.end() ||
        std::to_string(file->second.bytes.size()) != line.substr(2, sizeEnd - 2)) {
      return false;
    }
  }
  return true;
}

// A key of the stand-in registry that tells what a complete run's does, but for the size of the
// folder that the run left (a file that it passed over is still there under its temporary name,
// or the earlier one is).
bool SameKeyButItsSize(const std::string& path, const kit::Entry& entry,
                       const kit::Entry& complete) {
  if (path.find("/standin-registry/") == std::string::npos) {
    return false;
  }
  const auto withoutSize = [](const std::string& bytes) {
    std::string text;
    for (const char c : bytes) {
      if (c != '\0') {
        text += c;
      }
    }
    if (const std::size_t at = text.find("\"EstimatedSize\""); at != std::string::npos) {
      text.erase(at, text.find('\n', at) - at);
    }
    return text;
  };
  return withoutSize(entry.bytes) == withoutSize(complete.bytes);
}

// A run that succeeded although one of its steps failed, as it passes over a shortcut it cannot
// make or a file it cannot rename or delete: every entry is as it was before or as a complete
// run leaves it, a shortcut may tell of a target that is missing or be missing itself, and
// whatever else a complete run leaves alone is still there as it was.
std::string PassedOver(const kit::Tree& got, const kit::Tree& before, const kit::Tree& complete) {
  std::ostringstream out;
  int shown = 0;
  for (const auto& [path, entry] : got) {
    const auto was = before.find(path);
    const auto done = complete.find(path);
    const bool known =
        (was != before.end() && was->second == entry) ||
        (done != complete.end() && (done->second == entry || DescribesAShortcut(path) ||
                                    SameKeyButItsSize(path, entry, done->second))) ||
        UnpackedUnderItsOwnName(path, entry, complete) || RecordTellsOf(path, entry, got);
    if (!known && shown++ < 12) {
      out << "  neither before nor complete: " << path << "\n";
      if (done != complete.end() && entry.bytes.size() < 4096) {
        out << "    is:\n" << entry.bytes << "\n    complete:\n" << done->second.bytes << "\n";
      }
    }
  }
  for (const auto& [path, entry] : before) {
    const auto done = complete.find(path);
    // An earlier installation's shortcut makes way for the new one, which may then fail; so does
    // a file of a final name for the one that is then not renamed.
    if (done != complete.end() && done->second == entry && !DescribesAShortcut(path) &&
        !FinalNameNotGiven(path, got)) {
      const auto now = got.find(path);
      const bool toldOf = now != got.end() && (RecordTellsOf(path, now->second, got) ||
                                               SameKeyButItsSize(path, now->second, entry));
      if ((now == got.end() || !(now->second == entry)) && !toldOf && shown++ < 12) {
        out << "  lost or changed: " << path << "\n";
      }
    }
  }
  return out.str();
}

// Wine's list shows the size of the installation folder as the job leaves it, never counting
// what a reinstallation set aside on its way.
class Listing : public WalkFixture {
 protected:
  Job job() const override { return Job::Reinstallation; }
};

TEST_F(Listing, AReinstallationGivesTheSizeOfWhatItLeaves) {
  ASSERT_EQ(RunJob().code, 0);
  std::uintmax_t bytes = 0;
  for (const auto& entry : fs::recursive_directory_iterator(installed())) {
    if (entry.is_regular_file() && !entry.is_symlink()) {
      bytes += entry.file_size();
    }
  }
  const std::vector<std::string> keys = kit::FolderNames(work() / "prefix" / "standin-registry");
  ASSERT_EQ(keys.size(), 1U);
  // The registry file in UTF-16: its ASCII bytes are every other one.
  std::string key;
  for (const char c : testenv::ReadFile(work() / "prefix" / "standin-registry" / keys.front())) {
    if (c != '\0') {
      key += c;
    }
  }
  const std::string value = "\"EstimatedSize\"=dword:";
  const std::size_t at = key.find(value);
  ASSERT_NE(at, std::string::npos) << key;
  EXPECT_EQ(std::stoul(key.substr(at + value.size(), 8), nullptr, 16), (bytes + 1023) / 1024);
}

TEST_P(FaultWalk, EveryOperationFailedOrKilledLeavesTheMachineWhole) {
  const kit::Tree before = State();
  const std::vector<Operation> operations = CountOperations();
  ASSERT_FALSE(operations.empty());
  const kit::Tree complete = State();
  Reset();
  int failures = 0;
  for (std::size_t n = 1; n <= operations.size() && failures < 5; ++n) {
    if (static_cast<int>(n % kShards) != GetParam().shard) {
      continue;
    }
    const Operation& operation = operations[n - 1];
    const std::string where = "operation " + std::to_string(n) + " of " +
                              std::to_string(operations.size()) + " (kind " +
                              std::to_string(static_cast<int>(operation.op)) + ", phase " +
                              std::to_string(static_cast<int>(operation.phase)) + ")";
    if (operation.phase == win::FilePhase::Job) {
      const Result failed = RunJob(std::to_string(n) + (n % 2 ? ":EIO" : ":ENOSPC"));
      const kit::Tree after = State();
      const std::string wrong =
          failed.code == 0 ? PassedOver(after, before, complete) : Differences(after, before);
      if (failed.code == -1 || !wrong.empty()) {
        ++failures;
        ADD_FAILURE() << "failing " << where << ": exit " << failed.code << "\n"
                      << wrong << failed.output;
      }
      if (after != before) {
        Reset();
      }
    }

    // How many pieces a payload comes in depends on the extraction's pace, so the operation at
    // which the run is ended is told by the run itself: once the journal had its mark of success
    // (and began to finish) the next program finishes it; before the mark it undoes it.
    const fs::path log = tmp_.path() / "killed-operations";
    fs::remove(log);
    const Result killed = RunJob(std::to_string(n) + ":kill", log);
    const std::vector<Operation> done = ReadOperations(log);
    const bool sealed =
        killed.code == 0 || std::any_of(done.begin(), done.end(), [](const Operation& operation) {
          return operation.phase == win::FilePhase::Finish;
        });
    const Result next = Heal();
    const kit::Tree healed = State();
    const kit::Tree& expected = sealed ? complete : before;
    // A run that came to its end in fewer operations than counted was not ended at all.
    const bool ended = killed.code == -1 || (killed.code == 0 && done.size() < n);
    if (!ended || next.code != kNotInstalled || healed != expected) {
      ++failures;
      ADD_FAILURE() << "killing at " << where << ": exit " << killed.code << ", next run exit "
                    << next.code << "\n"
                    << Differences(healed, expected) << next.output;
    }
    if (healed != before) {
      Reset();
    }
  }
}

// The undo after a failure and the recovery after a kill are walked as the job is: each of their
// operations failed in turn or ended there, after which the next setup program (or the one
// after that) still brings the machine to the state before the job, or to the finished one.
class StepsWalk : public WalkFixture, public ::testing::WithParamInterface<Job> {
 protected:
  Job job() const override { return GetParam(); }

  static long CountIn(const std::vector<Operation>& operations, win::FilePhase phase) {
    return std::count_if(operations.begin(), operations.end(),
                         [&](const Operation& operation) { return operation.phase == phase; });
  }

  // Counts the operations of a complete job (which leaves `complete_` as it ends), then sets
  // the machine back: where to fail the job so that it has the most to undo, its last step of
  // its own.
  std::string LastStepOfTheJob() {
    const std::vector<Operation> operations = CountOperations();
    complete_ = State();
    Reset();
    // What the program does once the job has finished (it removes its emptied working folder
    // as it ends) is no step of the job.
    const auto finish = std::find_if(
        operations.begin(), operations.end(),
        [](const Operation& operation) { return operation.phase == win::FilePhase::Finish; });
    return "j" + std::to_string(CountIn({operations.begin(), finish}, win::FilePhase::Job));
  }

  // How many operations of `phase` the run with these faults made.
  long Walked(const std::function<Result(const std::string&, const fs::path&)>& run,
              const std::string& fault, win::FilePhase phase) {
    const fs::path log = tmp_.path() / "steps";
    fs::remove(log);
    run(fault, log);
    return CountIn(ReadOperations(log), phase);
  }

  // The next program finds nothing to remove and leaves `expected`; a line for the failure
  // message when it does not.
  std::string Healed(const kit::Tree& expected) {
    const Result next = Heal();
    const kit::Tree healed = State();
    if (next.code == kNotInstalled &&
        (healed == expected || KeptAsBackupInstead(healed, expected))) {
      return "";
    }
    return "the next run exits " + std::to_string(next.code) + "\n" +
           Differences(healed, expected) + next.output;
  }

  kit::Tree complete_;
};

TEST_P(StepsWalk, EachStepOfAnUndoFailedOrKilledIsCompletedByTheNextRun) {
  const kit::Tree before = State();
  const std::string last = LastStepOfTheJob();
  const auto job = [this](const std::string& fault, const fs::path& log) {
    return RunJob(fault, log);
  };
  const long steps = Walked(job, last + ":EIO", win::FilePhase::Undo);
  const kit::Tree undone = State();
  ASSERT_TRUE(undone == before) << Differences(undone, before);
  ASSERT_GT(steps, 0);
  int failures = 0;
  for (long step = 1; step <= steps && failures < 5; ++step) {
    for (const char* what : {":EIO", ":kill"}) {
      const std::string fault = last + ":EIO,u" + std::to_string(step) + what;
      const Result run = RunJob(fault);
      const std::string wrong = Healed(before);
      if (run.code == 0 || !wrong.empty()) {
        ++failures;
        ADD_FAILURE() << fault << " of " << steps << " undo steps: exit " << run.code << ", "
                      << wrong << run.output;
        Reset();
      }
    }
  }
}

// Killed at its last step of its own the job is undone by the next run; killed once it has
// succeeded, finished. That recovery is walked, and so is the recovery of a recovery killed in
// its middle.
TEST_P(StepsWalk, EachStepOfARecoveryFailedOrKilledIsCompletedByTheNextRun) {
  const kit::Tree before = State();
  const std::string last = LastStepOfTheJob();
  const auto heal = [this](const std::string& fault, const fs::path& log) {
    return Heal(fault, log);
  };
  constexpr int kRefused = 9;
  int failures = 0;
  struct Kill {
    std::string at;
    win::FilePhase recovery;
    const kit::Tree* expected;
  };
  for (const Kill& kill : {Kill{last + ":kill", win::FilePhase::Undo, &before},
                           Kill{"f1:kill", win::FilePhase::Finish, &complete_}}) {
    ASSERT_EQ(RunJob(kill.at).code, -1) << kill.at;
    const long steps = Walked(heal, "", kill.recovery);
    const kit::Tree recovered = State();
    ASSERT_TRUE(recovered == *kill.expected) << kill.at << "\n"
                                             << Differences(recovered, *kill.expected);
    // A job killed as it begins to finish may leave its recovery nothing to redo.
    ASSERT_TRUE(steps > 0 || kill.recovery == win::FilePhase::Finish) << kill.at;
    const char phase = kill.recovery == win::FilePhase::Undo ? 'u' : 'f';
    for (long step = 1; step <= steps && failures < 5; ++step) {
      for (const char* what : {":EIO", ":kill"}) {
        const std::string fault = phase + std::to_string(step) + what;
        Reset();
        RunJob(kill.at);
        const Result second = Heal(fault);
        // A step that fails keeps the journal for the next run, unless the recovery could do
        // without it (a record of a note that it then did not need) or do otherwise (keep a
        // file as ".bak" where the trash did not take it).
        const bool codeRight = std::string(what) == ":kill"
                                   ? second.code == -1
                                   : second.code == kRefused || second.code == kNotInstalled;
        const std::string wrong = Healed(*kill.expected);
        if (!codeRight || !wrong.empty()) {
          ++failures;
          ADD_FAILURE() << "job " << kill.at << ", its recovery " << fault << " of " << steps
                        << ": exit " << second.code << ", " << wrong << second.output;
        }
      }
    }
    // A recovery killed in its middle, whose own recovery is killed at each of its steps.
    const std::string middle = phase + std::to_string((steps + 1) / 2) + ":kill";
    Reset();
    RunJob(kill.at);
    Heal(middle);
    const long again = Walked(heal, "", kill.recovery);
    for (long step = 1; step <= again && failures < 5; ++step) {
      const std::string fault = phase + std::to_string(step) + ":kill";
      Reset();
      RunJob(kill.at);
      Heal(middle);
      Heal(fault);
      if (const std::string wrong = Healed(*kill.expected); !wrong.empty()) {
        ++failures;
        ADD_FAILURE() << "job " << kill.at << ", recovery " << middle << ", its recovery " << fault
                      << " of " << again << ": " << wrong;
      }
    }
    Reset();
  }
}

std::string JobName(const ::testing::TestParamInfo<Job>& info) {
  return WalkName({info.param, 0}).substr(0, WalkName({info.param, 0}).find("Shard"));
}

INSTANTIATE_TEST_SUITE_P(Steps, StepsWalk,
                         ::testing::Values(Job::Installation, Job::Reinstallation, Job::Removal),
                         JobName);

std::vector<Walk> Walks() {
  std::vector<Walk> walks;
  for (const Job job : {Job::Installation, Job::Reinstallation, Job::Removal}) {
    for (int shard = 0; shard < kShards; ++shard) {
      walks.push_back({job, shard});
    }
  }
  return walks;
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultWalk, ::testing::ValuesIn(Walks()),
                         [](const auto& info) { return WalkName(info.param); });

}  // namespace
