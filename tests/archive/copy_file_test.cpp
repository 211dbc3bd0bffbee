// CopyFile: the copy keeps the source's date, a replaced destination goes to the desktop trash,
// a file copied onto itself stays, and a failed copy leaves the destination as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/step_log.h"
#include "tests/archive/archive_fixture.h"

namespace fs = std::filesystem;
using archivetest::ArchiveTest;
using archivetest::Names;
using testenv::ReadFile;
using testenv::WriteFile;

namespace {

class ArchiveCopyFile : public ArchiveTest {
 protected:
  void SetUp() override {
    ArchiveTest::SetUp();
    // The desktop trash of this test's own.
    const char* previous = std::getenv("XDG_DATA_HOME");
    if (previous) {
      previousDataHome_ = previous;
    }
    setenv("XDG_DATA_HOME", dataHome().c_str(), 1);
    fs::create_directories(dataHome());
    fs::create_directories(driveC() / "dst");
    WriteFile(driveC() / "src" / "setup.exe", source_);
    fs::permissions(driveC() / "src" / "setup.exe", fs::perms(0755));
    fs::last_write_time(driveC() / "src" / "setup.exe", kSourceDate);
  }
  void TearDown() override {
    if (previousDataHome_) {
      setenv("XDG_DATA_HOME", previousDataHome_->c_str(), 1);
    } else {
      unsetenv("XDG_DATA_HOME");
    }
    ArchiveTest::TearDown();
  }

  fs::path dataHome() const { return tmp_.path() / "xdg"; }
  fs::path trashFiles() const { return dataHome() / "Trash" / "files"; }
  Names Trashed() const { return fs::exists(trashFiles()) ? Tree(trashFiles()) : Names{}; }

  const std::string source_ = ziptest::NoiseBytes(300 * 1024 + 1, 5);
  const fs::file_time_type kSourceDate =
      fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
  std::optional<std::string> previousDataHome_;
};

TEST_F(ArchiveCopyFile, CopiesContentsDateAndPermissions) {
  EXPECT_EQ(zip.CopyFile("C:\\src\\setup.exe", "C:\\dst\\setup.exe"), 0);
  const fs::path copy = driveC() / "dst" / "setup.exe";
  EXPECT_TRUE(ReadFile(copy) == source_);
  EXPECT_EQ(fs::last_write_time(copy), kSourceDate);
  EXPECT_EQ(fs::status(copy).permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
  EXPECT_EQ(Tree(driveC() / "dst"), Names{"setup.exe"});
  EXPECT_TRUE(Trashed().empty());
}

TEST_F(ArchiveCopyFile, AnExistingDestinationGoesToTheTrash) {
  WriteFile(driveC() / "dst" / "setup.exe", "old installation");
  EXPECT_EQ(zip.CopyFile("C:\\src\\setup.exe", "C:\\DST\\Setup.exe"), 0);
  EXPECT_TRUE(ReadFile(driveC() / "dst" / "setup.exe") == source_);
  EXPECT_EQ(Tree(driveC() / "dst"), Names{"setup.exe"});
  ASSERT_EQ(Trashed(), Names{"setup.exe"});
  EXPECT_EQ(ReadFile(trashFiles() / "setup.exe"), "old installation");
}

// A user who never had a trash: the trash is made where desktops look for it, with the data
// folder itself, and the old file goes there with its information file.
TEST_F(ArchiveCopyFile, TheTrashIsMadeWhereItBelongs) {
  fs::remove_all(dataHome());
  WriteFile(driveC() / "dst" / "setup.exe", "old installation");
  EXPECT_EQ(zip.CopyFile("C:\\src\\setup.exe", "C:\\dst\\setup.exe"), 0);
  EXPECT_TRUE(ReadFile(driveC() / "dst" / "setup.exe") == source_);
  EXPECT_EQ(Tree(driveC() / "dst"), Names{"setup.exe"});
  ASSERT_EQ(Trashed(), Names{"setup.exe"});
  EXPECT_EQ(ReadFile(trashFiles() / "setup.exe"), "old installation");
  EXPECT_EQ(fs::status(dataHome()).permissions(), fs::perms::owner_all);
  const std::string info = ReadFile(dataHome() / "Trash" / "info" / "setup.exe.trashinfo");
  EXPECT_TRUE(info.starts_with(
      "[Trash Info]\nPath=" + (driveC() / "dst" / "setup.exe").lexically_normal().string() +
      "\nDeletionDate="))
      << info;
}

// With no trash to be had, the old file stays beside the new one, under a name of its own
// each time.
TEST_F(ArchiveCopyFile, WithoutATrashTheOldFileStaysBesideTheCopy) {
  fs::remove_all(dataHome());
  WriteFile(dataHome(), "a file where the data folder should be");
  // Qt, asked where it cannot make the trash, files the file in the current folder.
  fs::create_directories(tmp_.path() / "current");
  fs::current_path(tmp_.path() / "current");
  WriteFile(driveC() / "src" / "second.exe", "second");
  WriteFile(driveC() / "dst" / "setup.exe", "first installation");
  EXPECT_EQ(zip.CopyFile("C:\\src\\setup.exe", "C:\\dst\\setup.exe"), 0);
  EXPECT_EQ(zip.CopyFile("C:\\src\\second.exe", "C:\\dst\\setup.exe"), 0);
  EXPECT_EQ(Tree(driveC() / "dst"), (Names{"setup.exe", "setup.exe.bak", "setup.exe.bak2"}));
  EXPECT_EQ(ReadFile(driveC() / "dst" / "setup.exe"), "second");
  EXPECT_EQ(ReadFile(driveC() / "dst" / "setup.exe.bak"), "first installation");
  EXPECT_TRUE(ReadFile(driveC() / "dst" / "setup.exe.bak2") == source_);
  EXPECT_TRUE(fs::is_empty(tmp_.path() / "current"));
}

TEST_F(ArchiveCopyFile, WithoutUndoTheDestinationIsSimplyReplaced) {
  zip.HowToDelete = zip::THowToDelete::htdFinal;
  WriteFile(driveC() / "dst" / "setup.exe", "old installation");
  EXPECT_EQ(zip.CopyFile("C:\\src\\setup.exe", "C:\\dst\\setup.exe"), 0);
  EXPECT_TRUE(ReadFile(driveC() / "dst" / "setup.exe") == source_);
  EXPECT_TRUE(Trashed().empty());
}

// Installing into the folder that holds the program copies each file onto itself.
TEST_F(ArchiveCopyFile, AFileCopiedOntoItselfStaysInPlace) {
  EXPECT_EQ(zip.CopyFile("C:\\src\\setup.exe", "c:\\SRC\\.\\SETUP.EXE"), 0);
  EXPECT_TRUE(ReadFile(driveC() / "src" / "setup.exe") == source_);
  EXPECT_EQ(Tree(driveC() / "src"), Names{"setup.exe"});
  EXPECT_TRUE(Trashed().empty());
}

struct CopyFailure {
  const char* label;
  const char* source;
  const char* destination;
  int result;
  const char* why;  // as the log gives it
  friend void PrintTo(const CopyFailure& c, std::ostream* os) { *os << c.label; }
};

class CopyFileFailure : public ArchiveCopyFile,
                        public ::testing::WithParamInterface<CopyFailure> {};

// The log of a run, line by line.
struct LogLines : win::StepLog {
  std::vector<std::string> lines;
  void Write(const std::string& line) override { lines.push_back(line); }
};

TEST_P(CopyFileFailure, LeavesTheDestinationAsItWasAndTellsTheLogWhy) {
  const CopyFailure c = GetParam();
  WriteFile(driveC() / "dst" / "setup.exe", "old installation");
  fs::create_directories(driveC() / "dst" / "folder");
  LogLines log;
  {
    const win::ScopedStepLog logging(&log);
    EXPECT_EQ(zip.CopyFile(c.source, c.destination), c.result);
  }
  EXPECT_EQ(log.lines, std::vector<std::string>{std::string("Could not copy ") + c.source + " to " +
                                                c.destination + ": " + c.why});
  EXPECT_EQ(ReadFile(driveC() / "dst" / "setup.exe"), "old installation");
  EXPECT_EQ(Tree(driveC() / "dst"), (Names{"folder", "setup.exe"}));
  EXPECT_TRUE(Trashed().empty());
  EXPECT_TRUE(boxes.boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Archive, CopyFileFailure,
    ::testing::Values(
        CopyFailure{"MissingSource", "C:\\src\\none.exe", "C:\\dst\\setup.exe",
                    zip::kCopySourceMissing, "no such file"},
        CopyFailure{"SourceIsAFolder", "C:\\src", "C:\\dst\\setup.exe", zip::kCopySourceMissing,
                    "no such file"},
        // The kernel refuses to read this file's first page: a read error after the open.
        CopyFailure{"UnreadableSource", "Z:\\proc\\self\\mem", "C:\\dst\\setup.exe",
                    zip::kCopyReadError, "cannot read it (Input/output error)"},
        CopyFailure{"DestinationIsAFolder", "C:\\src\\setup.exe", "C:\\dst\\folder",
                    zip::kCopyBadDestination, "no such drive, or a folder of that name"},
        CopyFailure{"MissingDestinationFolder", "C:\\src\\setup.exe", "C:\\dst\\no\\setup.exe",
                    zip::kCopyWriteError, "cannot write the copy (No such file or directory)"},
        CopyFailure{"MissingDrive", "C:\\src\\setup.exe", "Q:\\setup.exe", zip::kCopyBadDestination,
                    "no such drive, or a folder of that name"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(ArchiveCopyFile, TheInterfaceIsServedDuringTheCopy) {
  bool ran = false;
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [&] { ran = true; }, Qt::QueuedConnection);
  EXPECT_EQ(zip.CopyFile("C:\\src\\setup.exe", "C:\\dst\\setup.exe"), 0);
  EXPECT_TRUE(ran);
}

}  // namespace
