// The journal's promise through a power cut. The prefix and the user's home folders live on an
// ext4 disk of the test's own (the distribution stays outside), whose power goes as ext4's
// shutdown without flushing plays it: right after a job that finished, and at operations spread
// over an installation, a reinstallation and a removal. The disk is mounted again, and the next
// setup program leaves the machine exactly as a complete job leaves it, or, when the cut came
// before the journal's mark of success was on the disk, exactly as it was before the job:
// never a mix, never an empty file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "kit/distribution.h"
#include "kit/listing.h"
#include "platform/fault_seam.h"
#include "tests/powercut/loop_disk.h"
#include "tests/support/test_env.h"

namespace fs = std::filesystem;

namespace {

enum class Job { Installation, Reinstallation, Removal };

std::string JobName(Job job) {
  static const char* const kNames[] = {"Installation", "Reinstallation", "Removal"};
  return kNames[static_cast<int>(job)];
}

void PrintTo(Job job, std::ostream* os) {
  *os << JobName(job);
}

constexpr char kDestination[] = "C:\\Halvenor";
// What the next setup program says in a prefix where nothing is installed beside it.
constexpr int kNotInstalled = 6;
// Room for an installation and a reinstallation's new files beside the old ones.
constexpr std::uintmax_t kDiskBytes = std::uintmax_t{512} << 20;

struct Operation {
  win::FileOp op;
  win::FilePhase phase;
};

std::string Describe(const Operation& operation) {
  static const char* const kOps[] = {"create",      "write",         "rename",     "delete",
                                     "make folder", "remove folder", "attributes", "journal record",
                                     "flush",       "read"};
  static const char* const kPhases[] = {"job", "undo", "finish"};
  const auto op = static_cast<std::size_t>(operation.op);
  const auto phase = static_cast<std::size_t>(operation.phase);
  return (op < std::size(kOps) ? kOps[op] : "operation kind " + std::to_string(op)) + ", " +
         (phase < std::size(kPhases) ? kPhases[phase] : "phase " + std::to_string(phase));
}

std::vector<Operation> ReadOperations(const fs::path& log) {
  std::vector<Operation> operations;
  std::ifstream in(log);
  for (long n = 0, op = 0, phase = 0; in >> n >> op >> phase;) {
    operations.push_back({static_cast<win::FileOp>(op), static_cast<win::FilePhase>(phase)});
  }
  return operations;
}

bool Finishing(const std::vector<Operation>& operations) {
  return std::any_of(operations.begin(), operations.end(), [](const Operation& operation) {
    return operation.phase == win::FilePhase::Finish;
  });
}

// Where two states differ, a line each, for the failure message; an empty file says so.
std::string Differences(const kit::Tree& got, const kit::Tree& want) {
  std::ostringstream out;
  int shown = 0;
  const auto empty = [](const kit::Entry& entry) {
    return entry.kind == kit::EntryKind::File && entry.bytes.empty() ? " (empty)" : "";
  };
  for (const auto& [path, entry] : got) {
    const auto other = want.find(path);
    if ((other == want.end() || !(other->second == entry)) && shown++ < 16) {
      out << (other == want.end() ? "  left behind: " : "  changed: ") << path << empty(entry)
          << "\n";
      if (other != want.end() && entry.bytes.size() < 4096 && other->second.bytes.size() < 4096) {
        out << "    is:\n" << entry.bytes << "    was due:\n" << other->second.bytes;
      }
    }
  }
  for (const auto& [path, entry] : want) {
    if (!got.contains(path) && shown++ < 16) {
      out << "  missing: " << path << "\n";
    }
  }
  return out.str();
}

class PowerCut : public ::testing::Test {
 protected:
  // Empty when the test can run; else why it is skipped.
  std::string MakeDisk() {
    if (std::string why = powercut::WhyNoLoopMounts(); !why.empty()) {
      return why;
    }
    kit::DistributionOptions options;
    options.setupProgram = QZR_FAULTY_SETUP;
    kit::MakeDistribution(dist(), options);
    images_.emplace();
    disk_.emplace(images_->path() / "disk.img", tmp_.path() / "disk");
    try {
      disk_->Format(kDiskBytes);
      disk_->Mount();
      disk_->Unmount();
    } catch (const std::exception& error) {
      return std::string("no ext4 disk image can be mounted here: ") + error.what();
    }
    return "";
  }

  fs::path dist() const { return tmp_.path() / "dist"; }
  fs::path work() const { return disk_->mountPoint() / "work"; }
  fs::path installed() const { return work() / "prefix" / "drive_c" / "Halvenor"; }
  fs::path journal() const { return work() / "prefix" / ".qzr-setup-journal"; }

  using Result = testenv::SetupResult;

  Result Run(const fs::path& folder, const std::vector<std::string>& arguments,
             const std::string& fault = "", const fs::path& log = {}) {
    return testenv::RunSetup(work(), folder, arguments, fault, log,
                             {"QZR_FAULT_MOUNT=" + disk_->mountPoint().string()});
  }

  Result RunJob(Job job, const std::string& fault = "", const fs::path& log = {}) {
    if (job == Job::Removal) {
      return Run(installed(), {"/UNINSTALL", "/VERYSILENT"}, fault, log);
    }
    return Run(dist(), {"/VERYSILENT", std::string("/DIR=") + kDestination}, fault, log);
  }

  // The next setup program: it finds nothing to remove beside it, after completing what an
  // earlier one left.
  Result Heal() { return Run(dist(), {"/UNINSTALL", "/VERYSILENT"}); }

  // The machine before the job: the prefix as the first setup program in it makes it, the
  // user's own menu entry and trash, and for a reinstallation or a removal, the product
  // installed, with a file of the user's beside it and the readme as the user edited it.
  void Prepare(Job job) {
    testenv::MakeStandInPrefix(
        work() / "prefix",
        [this](const std::vector<std::string>& arguments) { return Run(dist(), arguments).code; });
    if (HasFatalFailure()) {
      return;
    }
    testenv::WriteFile(work() / "data" / "applications" / "editor.desktop",
                       "[Desktop Entry]\nType=Application\nName=Editor\nExec=editor\n");
    testenv::WriteFile(work() / "data" / "Trash" / "files" / "old.txt", "thrown away");
    testenv::WriteFile(work() / "data" / "Trash" / "info" / "old.txt.trashinfo",
                       "[Trash Info]\nPath=/old.txt\nDeletionDate=2026-01-01T00:00:00\n");
    if (job != Job::Installation) {
      ASSERT_EQ(RunJob(Job::Installation).code, 0);
      testenv::WriteFile(installed() / "notes.txt", "the user's notes");
      testenv::WriteFile(installed() / "readme.txt", "the readme as the user edited it");
    }
  }

  // Everything the prefix and the home folders hold. What differs between two runs that do the
  // same (the target's dates in a link, the time a file went to the trash) is left out, and so
  // is the working folder itself, which each program removes when it ends, if it can (its
  // files count). So is the desktop's cache of the menu entries' types: the desktop database
  // tool writes it after the job, without flushing it, and rewrites it whenever it runs.
  kit::Tree State() const {
    kit::Tree tree = kit::ReadTree(work());
    std::erase_if(tree, [](const auto& entry) {
      return (entry.first.ends_with("/Temp/qzrinst") &&
              entry.second.kind == kit::EntryKind::Folder) ||
             entry.first == "data/applications/mimeinfo.cache";
    });
    testenv::ForgetRunTimes(tree);
    return tree;
  }

  // The journal that the disk held after the cut, for the failure message: its first lines and
  // its last ones.
  std::string JournalText() const {
    std::error_code ec;
    if (!fs::exists(journal(), ec)) {
      return "(no journal)\n";
    }
    std::istringstream in(testenv::ReadFile(journal()));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
      lines.push_back(line);
    }
    std::ostringstream out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (i < 3 || i + 12 >= lines.size()) {
        out << "  " << lines[i] << "\n";
      } else if (i == 3) {
        out << "  ... (" << lines.size() - 15 << " lines)\n";
      }
    }
    return out.str();
  }

  // Whether the journal on the disk holds the mark of success.
  bool JournalCommitted() const {
    std::istringstream in(testenv::ReadFile(journal()));
    for (std::string line; std::getline(in, line);) {
      if (line.starts_with("commit ")) {
        return true;
      }
    }
    return false;
  }

  testenv::TempDir tmp_;
  std::optional<powercut::ImageFolder> images_;
  // Unmounted before the folders that hold its image and its mount point go.
  std::optional<powercut::LoopDisk> disk_;
};

// A job that finished (exit 0), then the power at once: after the disk is mounted again, the
// next setup program leaves what the same job leaves on a disk that never lost its power.
class PowerCutAfterTheJob : public PowerCut, public ::testing::WithParamInterface<Job> {
 protected:
  void SetUp() override {
    if (const std::string why = MakeDisk(); !why.empty()) {
      GTEST_SKIP() << why;
    }
  }
};

TEST_P(PowerCutAfterTheJob, LeavesTheCompleteState) {
  const Job job = GetParam();
  // The reference: the same job on the ordinary file system beneath the mount point, at the
  // same paths, so that every path that a file holds is the same.
  Prepare(job);
  if (HasFatalFailure()) {
    return;
  }
  ASSERT_EQ(RunJob(job).code, 0);
  const kit::Tree complete = State();
  fs::remove_all(work());

  disk_->Mount();
  Prepare(job);
  if (HasFatalFailure()) {
    return;
  }
  disk_->Sync();
  const Result run = RunJob(job);
  ASSERT_EQ(run.code, 0) << run.output;
  disk_->CutPower();
  disk_->Unmount();
  disk_->Mount();
  const std::string journalText = JournalText();
  const Result next = Heal();
  const kit::Tree healed = State();
  EXPECT_EQ(next.code, kNotInstalled) << next.output;
  EXPECT_TRUE(healed == complete) << "after the cut:\n"
                                  << Differences(healed, complete) << "the journal on the disk:\n"
                                  << journalText << next.output;
}

INSTANTIATE_TEST_SUITE_P(Jobs, PowerCutAfterTheJob,
                         ::testing::Values(Job::Installation, Job::Reinstallation, Job::Removal),
                         [](const auto& info) { return JobName(info.param); });

// The cuts of a job are shared by two tests that run side by side: every other one of the
// sample each.
constexpr int kShards = 2;
// About this many cuts in a job, spread evenly, besides its first and last operations and those
// around the mark of success; and in a recovery.
constexpr std::size_t kJobSpread = 30;
constexpr std::size_t kRecoverySpread = 8;

// The operations (counted from 1) at which the power goes: every `count / spread`th, the first
// and last three, and the job's mark of success (its last record) and the step after it.
std::vector<std::size_t> Sample(const std::vector<Operation>& operations, std::size_t spread) {
  const std::size_t count = operations.size();
  std::set<std::size_t> sample;
  for (std::size_t n = 1; n <= std::min<std::size_t>(3, count); ++n) {
    sample.insert(n);
    sample.insert(count + 1 - n);
  }
  const std::size_t step = std::max<std::size_t>(1, count / spread);
  for (std::size_t n = step; n <= count; n += step) {
    sample.insert(n);
  }
  for (std::size_t n = count; n >= 1; --n) {
    const Operation& operation = operations[n - 1];
    if (operation.op == win::FileOp::Journal && operation.phase == win::FilePhase::Job) {
      sample.insert(n);
      if (n < count) {
        sample.insert(n + 1);
      }
      break;
    }
  }
  return {sample.begin(), sample.end()};
}

// A job or a recovery run with the power cut at one of its operations.
class PowerCutInTheRun : public PowerCut {
 protected:
  void Begin(Job job) {
    if (const std::string why = MakeDisk(); !why.empty()) {
      GTEST_SKIP() << why;
    }
    disk_->Mount();
    Prepare(job);
    if (HasFatalFailure()) {
      return;
    }
    disk_->Unmount();
    disk_->SaveTo(pristine());
    disk_->Mount();
    before_ = State();
    const fs::path counted = tmp_.path() / "operations";
    const Result run = RunJob(job, "", counted);
    ASSERT_EQ(run.code, 0) << run.output;
    operations_ = ReadOperations(counted);
    ASSERT_FALSE(operations_.empty());
    complete_ = State();
    disk_->Unmount();
  }

  fs::path pristine() const { return images_->path() / "pristine.img"; }

  struct Cut {
    std::string where;         // the operation, for a failure message
    bool ranToItsEnd = false;  // the run had fewer operations: the power went after its end
    bool finishing = false;    // the run had its mark of success on the disk
    bool cut = true;           // false: the run ended some other way (`where` says how)
  };

  // Runs `program` (given the fault and the operations' log) with the power cut before its
  // operation n, or after its end when it has fewer; then the disk is mounted again, under
  // another device number if asked.
  Cut CutAt(std::size_t n, std::size_t of,
            const std::function<Result(const std::string&, const fs::path&)>& program,
            bool anotherDevice = false) {
    const fs::path log = tmp_.path() / "cut-operations";
    fs::remove(log);
    const Result run = program(std::to_string(n) + ":cut", log);
    const std::vector<Operation> done = ReadOperations(log);
    Cut cut;
    cut.where = "operation " + std::to_string(n) + " of " + std::to_string(of);
    if (n <= done.size()) {
      cut.where += " (" + Describe(done[n - 1]) + ")";
    }
    // How many pieces a payload comes in depends on the extraction's pace.
    cut.ranToItsEnd = run.code == 0 && done.size() < n;
    if (cut.ranToItsEnd) {
      disk_->CutPower();
      cut.where += ", after the run's end at " + std::to_string(done.size());
    } else if (run.code != -1) {
      cut.cut = false;
      cut.where += ": the run was not cut (exit " + std::to_string(run.code) + ")\n" + run.output;
    }
    cut.finishing = cut.ranToItsEnd || Finishing(done);
    disk_->Unmount();
    if (anotherDevice) {
      disk_->ChangeDevice();
    }
    disk_->Mount();
    return cut;
  }

  // Which state the next run is to leave after the cut: the complete one once the mark of
  // success was on the disk, which the run knew when it began to finish; else the one before.
  const kit::Tree& Due(const Cut& cut) const {
    return cut.finishing || JournalCommitted() ? complete_ : before_;
  }

  // The next setup program leaves `due`; else what went wrong, for the failure message.
  std::string Healed(const Cut& cut, const kit::Tree& due) {
    const std::string journalText = JournalText();
    const bool committed = JournalCommitted();
    const Result next = Heal();
    const kit::Tree healed = State();
    if (next.code == kNotInstalled && healed == due) {
      return "";
    }
    std::string state = "neither the state before the job nor the complete one";
    if (healed == before_) {
      state = "the state before the job";
    } else if (healed == complete_) {
      state = "the complete state";
    }
    std::ostringstream out;
    out << "the cut at " << cut.where << ": the run had " << (cut.finishing ? "" : "not ")
        << "begun to finish, the journal on the disk holds " << (committed ? "the" : "no")
        << " mark of success; the next run exits " << next.code << " and leaves " << state
        << ", where " << (&due == &before_ ? "the state before" : "the complete state")
        << " was due:\n"
        << Differences(healed, due) << "the journal on the disk after the cut:\n"
        << journalText << "the next run:\n"
        << next.output;
    return out.str();
  }

  kit::Tree before_;
  kit::Tree complete_;
  std::vector<Operation> operations_;
};

struct Cuts {
  Job job;
  int shard;
};

void PrintTo(const Cuts& cuts, std::ostream* os) {
  *os << JobName(cuts.job) << ", shard " << cuts.shard;
}

// The power goes at operation n of a job, before the operation is made.
class PowerCutInTheJob : public PowerCutInTheRun, public ::testing::WithParamInterface<Cuts> {
 protected:
  void SetUp() override { Begin(GetParam().job); }
};

TEST_P(PowerCutInTheJob, LeavesTheStateBeforeOrTheCompleteOne) {
  const Job job = GetParam().job;
  int failures = 0;
  int undone = 0;
  int finished = 0;
  const std::vector<std::size_t> sample = Sample(operations_, kJobSpread);
  for (std::size_t i = GetParam().shard; i < sample.size() && failures < 5; i += kShards) {
    disk_->RestoreFrom(pristine());
    disk_->Mount();
    const Cut cut = CutAt(sample[i], operations_.size(), [&](const auto& fault, const auto& log) {
      return RunJob(job, fault, log);
    });
    if (!cut.cut) {
      ++failures;
      ADD_FAILURE() << "the cut at " << cut.where;
    } else {
      const kit::Tree& due = Due(cut);
      ++(&due == &before_ ? undone : finished);
      if (const std::string wrong = Healed(cut, due); !wrong.empty()) {
        ++failures;
        ADD_FAILURE() << wrong;
      }
    }
    disk_->Unmount();
  }
  std::printf("%zu operations; %d cuts, %d undone, %d finished\n", operations_.size(),
              undone + finished, undone, finished);
}

std::vector<Cuts> AllCuts() {
  std::vector<Cuts> cuts;
  for (const Job job : {Job::Installation, Job::Reinstallation, Job::Removal}) {
    for (int shard = 0; shard < kShards; ++shard) {
      cuts.push_back({job, shard});
    }
  }
  return cuts;
}

INSTANTIATE_TEST_SUITE_P(Jobs, PowerCutInTheJob, ::testing::ValuesIn(AllCuts()),
                         [](const auto& info) {
                           return JobName(info.param.job) + "Shard" +
                                  std::to_string(info.param.shard);
                         });

// The first step of a job's finish: the mark of success is on the disk.
std::size_t FirstFinishingStep(const std::vector<Operation>& operations) {
  for (std::size_t n = 1; n <= operations.size(); ++n) {
    if (operations[n - 1].phase == win::FilePhase::Finish) {
      return n;
    }
  }
  return operations.size();
}

// The power goes in the middle of a job and then again in the middle of the next setup
// program's recovery of it: the undo of a job cut before its mark of success, and the finish of
// one cut after it. The program after that still leaves the state that the first cut was due.
class PowerCutInTheRecovery : public PowerCutInTheRun, public ::testing::WithParamInterface<Job> {
 protected:
  void SetUp() override { Begin(GetParam()); }
};

TEST_P(PowerCutInTheRecovery, LeavesTheStateThatTheFirstCutWasDue) {
  const Job job = GetParam();
  // Half way through the job, and at the first step after its mark of success.
  const std::size_t jobCuts[] = {operations_.size() / 2, FirstFinishingStep(operations_)};
  const fs::path afterCut = images_->path() / "after-cut.img";
  const fs::path counted = tmp_.path() / "recovery-operations";
  int failures = 0;
  for (const std::size_t n : jobCuts) {
    disk_->RestoreFrom(pristine());
    disk_->Mount();
    const Cut first = CutAt(n, operations_.size(), [&](const auto& fault, const auto& log) {
      return RunJob(job, fault, log);
    });
    ASSERT_TRUE(first.cut) << first.where;
    const kit::Tree& due = Due(first);
    disk_->Unmount();
    disk_->SaveTo(afterCut);

    disk_->Mount();
    fs::remove(counted);
    const Result recovery = Run(dist(), {"/UNINSTALL", "/VERYSILENT"}, "", counted);
    ASSERT_EQ(recovery.code, kNotInstalled) << recovery.output;
    const std::vector<Operation> operations = ReadOperations(counted);
    disk_->Unmount();
    std::printf("the cut at %s: the recovery makes %zu operations\n", first.where.c_str(),
                operations.size());
    for (const std::size_t m : Sample(operations, kRecoverySpread)) {
      if (failures >= 5) {
        break;
      }
      disk_->RestoreFrom(afterCut);
      disk_->Mount();
      Cut second = CutAt(m, operations.size(), [&](const auto& fault, const auto& log) {
        return Run(dist(), {"/UNINSTALL", "/VERYSILENT"}, fault, log);
      });
      second.where = first.where + ", then the recovery's " + second.where;
      second.finishing = first.finishing;
      if (!second.cut) {
        ++failures;
        ADD_FAILURE() << "the cut at " << second.where;
      } else if (const std::string wrong = Healed(second, due); !wrong.empty()) {
        ++failures;
        ADD_FAILURE() << wrong;
      }
      disk_->Unmount();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Jobs, PowerCutInTheRecovery,
                         ::testing::Values(Job::Installation, Job::Reinstallation, Job::Removal),
                         [](const auto& info) { return JobName(info.param); });

// A disk may come back from a power cut under another device number (device mapper, USB and btrfs
// numbers are given as the machine starts): the next setup program completes the job that it
// finds as it would on the same number, half way through it and once it had succeeded.
class PowerCutAndAnotherDeviceNumber : public PowerCutInTheRun,
                                       public ::testing::WithParamInterface<Job> {
 protected:
  void SetUp() override { Begin(GetParam()); }
};

TEST_P(PowerCutAndAnotherDeviceNumber, LeavesTheStateBeforeOrTheCompleteOne) {
  for (const std::size_t n : {operations_.size() / 2, FirstFinishingStep(operations_)}) {
    disk_->RestoreFrom(pristine());
    disk_->Mount();
    const Cut cut = CutAt(
        n, operations_.size(),
        [&](const auto& fault, const auto& log) { return RunJob(GetParam(), fault, log); }, true);
    ASSERT_TRUE(cut.cut) << cut.where;
    if (const std::string wrong = Healed(cut, Due(cut)); !wrong.empty()) {
      ADD_FAILURE() << "on another device number, " << wrong;
    }
    disk_->Unmount();
  }
}

INSTANTIATE_TEST_SUITE_P(Jobs, PowerCutAndAnotherDeviceNumber,
                         ::testing::Values(Job::Installation, Job::Reinstallation, Job::Removal),
                         [](const auto& info) { return JobName(info.param); });

}  // namespace
