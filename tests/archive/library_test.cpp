// Loading UnzDll.dll: from the program's folder (or DLLDirectory) for each extraction, freed
// afterwards, and refused with the component's own box when it is missing or foreign.
#include <gtest/gtest.h>

#include <functional>

#include "tests/archive/archive_fixture.h"

namespace fs = std::filesystem;
using archivetest::ArchiveTest;
using archivetest::IsLoaded;
using testenv::ReadFile;
using testenv::WriteFile;

namespace {

// Whether a file is mapped into this process.

struct LibraryCase {
  const char* label;
  std::function<void(const fs::path& library)> prepare;
  const char* box;
  friend void PrintTo(const LibraryCase& c, std::ostream* os) { *os << c.label; }
};

class ForeignLibrary : public ArchiveTest, public ::testing::WithParamInterface<LibraryCase> {};

TEST_P(ForeignLibrary, IsRefusedWithABoxAndNothingExtracted) {
  UseArchive({{"readme.cry", "r"}});
  fs::remove(dist() / "UnzDll.dll");
  GetParam().prepare(dist() / "UnzDll.dll");

  zip.FSpecArgs = {"readme.cry"};
  zip.Extract();
  EXPECT_EQ(zip.ExtractedCount(), 0);
  EXPECT_TRUE(zip.FSpecArgs.empty());
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0], (win::MessageRecorder::Box{win::MsgId::ArchiveComponent,
                                                       win::MsgKind::Plain, GetParam().box, ""}));
  EXPECT_TRUE(Tree(work()).empty());  // the foreign module's own request was never made
  EXPECT_FALSE(IsLoaded(dist() / "UnzDll.dll"));
}

INSTANTIATE_TEST_SUITE_P(
    Archive, ForeignLibrary,
    ::testing::Values(
        LibraryCase{"Missing", [](const fs::path&) {}, "Unable to load C:\\dist\\UnzDll.dll"},
        LibraryCase{"NotAModule",
                    [](const fs::path& library) { WriteFile(library, "MZ not a module"); },
                    "Unable to load C:\\dist\\UnzDll.dll"},
        LibraryCase{"WithoutEntryPoints",
                    [](const fs::path& library) { fs::copy_file(QZR_UNZDLL_NO_ENTRY, library); },
                    "C:\\dist\\UnzDll.dll is not an extraction library: an entry point is "
                    "missing"},
        LibraryCase{
            "UnknownVersion",
            [](const fs::path& library) { fs::copy_file(QZR_UNZDLL_FOREIGN_VERSION, library); },
            "C:\\dist\\UnzDll.dll has version 999, which this program cannot use"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(ArchiveTest, TheLibraryIsLoadedForTheRequestAndFreedAfterwards) {
  UseArchive({{"readme.cry", "r"}});
  bool loadedDuringRequest = false;
  zip.OnMessage = [&](int, const std::string&) {
    loadedDuringRequest = IsLoaded(dist() / "UnzDll.dll");
  };
  EXPECT_EQ(ExtractNames({"readme.cry"}), 1);
  EXPECT_TRUE(loadedDuringRequest);
  EXPECT_FALSE(IsLoaded(dist() / "UnzDll.dll"));
}

// A job that makes many requests holds the library: it is loaded once, stays between the
// requests, and is freed when the hold goes.
TEST_F(ArchiveTest, AHoldKeepsTheLibraryLoadedBetweenRequestsUntilItGoes) {
  UseArchive({{"readme.cry", "r"}, {"guide.cry", "g"}});
  {
    const zip::TZipBuilder::LibraryHold hold(zip);
    EXPECT_EQ(ExtractNames({"readme.cry"}), 1);
    EXPECT_TRUE(IsLoaded(dist() / "UnzDll.dll"));
    EXPECT_EQ(ExtractNames({"guide.cry"}), 1);
    EXPECT_TRUE(IsLoaded(dist() / "UnzDll.dll"));
  }
  EXPECT_FALSE(IsLoaded(dist() / "UnzDll.dll"));
  EXPECT_EQ(ReadFile(work() / "guide.cry"), "g");
  EXPECT_TRUE(boxes.boxes.empty());
}

// Found as Windows finds it: the file name matches without regard to letter case.
TEST_F(ArchiveTest, TheLibraryNameMatchesInAnyCase) {
  UseArchive({{"readme.cry", "r"}});
  fs::rename(dist() / "UnzDll.dll", dist() / "UNZDLL.DLL");
  EXPECT_EQ(ExtractNames({"readme.cry"}), 1);
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(ArchiveTest, DLLDirectoryTakesThePlaceOfTheProgramFolder) {
  UseArchive({{"readme.cry", "r"}});
  fs::create_directories(driveC() / "libs");
  fs::rename(dist() / "UnzDll.dll", driveC() / "libs" / "UnzDll.dll");
  zip.DLLDirectory = "C:\\libs";
  EXPECT_EQ(ExtractNames({"readme.cry"}), 1);
  EXPECT_EQ(ReadFile(work() / "readme.cry"), "r");
  EXPECT_TRUE(boxes.boxes.empty());
}

}  // namespace
