// What an installation placed, by the record it leaves beside the settings: files that the
// product placed itself are replaced without a trip to the trash, a user's files go to the trash
// and stay there, and the removal leaves nothing of the product and everything of the user's.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/folders.h"
#include "product/product.h"
#include "tests/engine/engine_fixture.h"
#include "tests/support/distribution.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> Tree(const fs::path& folder) {
  std::vector<std::string> names;
  if (!fs::exists(folder)) {
    return names;
  }
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    names.push_back(entry.path().lexically_relative(folder).string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class PlacedFilesTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // A distribution with a runtime folder beside its files, as dist/ has one.
    testenv::MakeDistribution(distribution());
    testenv::WriteFile(distribution() / "runtime/lib/libexample.so.1", "a library");
    testenv::WriteFile(distribution() / "runtime/plugins/platforms/libexample.so", "a plugin");
  }

  fs::path distribution() const { return driveC() / "dist"; }
  fs::path installed() const { return driveC() / "Halvenor"; }
  fs::path trash() const { return tmp_.path() / "xdg" / "Trash" / "files"; }

  engine::Outcome Install() {
    win::SetModulePath(distribution() / "setup.exe");
    view.Clear();
    return Open().InstallFiles(view, "C:\\Halvenor", {});
  }
  engine::Outcome Uninstall() {
    win::SetModulePath(installed() / "setup.exe");
    view.Clear();
    return Open().UninstallFiles(view);
  }
};

TEST_F(PlacedFilesTest, ReinstallationsLeaveTheTrashAsItWas) {
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE(run);
    ASSERT_EQ(Install(), engine::Outcome::Done);
    EXPECT_EQ(Tree(trash()), std::vector<std::string>{});
  }
  EXPECT_EQ(testenv::ReadFile(installed() / "runtime/lib/libexample.so.1"), "a library");
  const std::string record = testenv::ReadFile(installed() / product::PlacedFilesRecord);
  for (const char* name : {"\tsetup.exe\n", "\tback05.avi\n", "\tqzr2.exe\n",
                           "\truntime/lib/libexample.so.1\n", "d\truntime/plugins/platforms\n"}) {
    EXPECT_NE(record.find(name), std::string::npos) << name << "\n" << record;
  }
  // What the reinstallation set aside, and then disposed of, is no file of the product's.
  EXPECT_EQ(record.find(".qzr~"), std::string::npos) << record;

  // A new distribution drops a library: the old one, still as it was placed, goes with the
  // product.
  fs::remove(distribution() / "runtime/lib/libexample.so.1");
  testenv::WriteFile(distribution() / "runtime/lib/libnewer.so.2", "a newer library");
  ASSERT_EQ(Install(), engine::Outcome::Done);
  ASSERT_EQ(Uninstall(), engine::Outcome::Done);
  EXPECT_FALSE(fs::exists(installed()));
  EXPECT_EQ(Tree(trash()), std::vector<std::string>{});
}

TEST_F(PlacedFilesTest, TheUsersFilesGoToTheTrashOrStay) {
  testenv::WriteFile(installed() / "readme.txt", "the user's own readme");
  testenv::WriteFile(installed() / "notes.txt", "the user's notes");
  testenv::WriteFile(installed() / "runtime/project/data.csv", "1,2,3");
  ASSERT_EQ(Install(), engine::Outcome::Done);
  // The readme that a payload replaced is in the trash; the rest of the user's is where it was.
  EXPECT_EQ(Tree(trash()), std::vector<std::string>{"readme.txt"});
  EXPECT_EQ(testenv::ReadFile(trash() / "readme.txt"), "the user's own readme");
  EXPECT_EQ(testenv::ReadFile(installed() / "notes.txt"), "the user's notes");

  // The user changes a file that the product placed; the next installation keeps that one.
  testenv::WriteFile(installed() / "release.txt", "the user's edit");
  testenv::WriteFile(installed() / "runtime/lib/libexample.so.1", "patched by the user");
  ASSERT_EQ(Install(), engine::Outcome::Done);
  EXPECT_EQ(Tree(trash()),
            (std::vector<std::string>{"libexample.so.1", "readme.txt", "release.txt"}));
  EXPECT_EQ(testenv::ReadFile(trash() / "release.txt"), "the user's edit");

  ASSERT_EQ(Uninstall(), engine::Outcome::Done);
  EXPECT_EQ(Tree(installed()), (std::vector<std::string>{"notes.txt", "runtime", "runtime/project",
                                                         "runtime/project/data.csv"}));
  EXPECT_EQ(Tree(trash()),
            (std::vector<std::string>{"libexample.so.1", "readme.txt", "release.txt"}));
}

// The record is a file in the user's folder, which anyone may have changed: the removal follows
// it to nothing outside the product's files, nor through a link inside the folder.
TEST_F(PlacedFilesTest, ARecordLeadsNowhereElse) {
  ASSERT_EQ(Install(), engine::Outcome::Done);
  testenv::WriteFile(driveC() / "outside.txt", "not the product's");
  testenv::WriteFile(driveC() / "elsewhere/libexample.so.1", "someone else's library");
  testenv::WriteFile(installed() / "docs/guide.txt", "the user's guide");
  fs::remove_all(installed() / "runtime/lib");
  fs::create_directory_symlink(driveC() / "elsewhere", installed() / "runtime/lib");
  const fs::path record = installed() / product::PlacedFilesRecord;
  std::string text = testenv::ReadFile(record);
  for (const char* line : {"f\t9\t0\t../outside.txt\n", "f\t9\t0\t/outside.txt\n",
                           "f\t16\t0\tdocs/guide.txt\n", "f\t9\t0\truntime/../../outside.txt\n",
                           "d\t..\n", "d\tdocs\n", "f\t22\t0\truntime/lib/libexample.so.1\n"}) {
    text += line;
  }
  testenv::WriteFile(record, text);

  ASSERT_EQ(Uninstall(), engine::Outcome::Done);
  EXPECT_EQ(testenv::ReadFile(driveC() / "outside.txt"), "not the product's");
  EXPECT_EQ(testenv::ReadFile(driveC() / "elsewhere/libexample.so.1"), "someone else's library");
  EXPECT_EQ(testenv::ReadFile(installed() / "docs/guide.txt"), "the user's guide");
  EXPECT_TRUE(fs::is_symlink(installed() / "runtime/lib"));
}

// A browser saves a second download as "setup (1).exe": the installed copy is still the running
// program, as setup.exe, and it removes the product.
TEST_F(PlacedFilesTest, TheInstalledCopyIsTheRunningProgramWhateverItsName) {
  fs::rename(distribution() / "setup.exe", distribution() / "setup (1).exe");
  testenv::WriteFile(distribution() / "setup (1).exe", "the program, saved again");
  win::SetModulePath(distribution() / "setup (1).exe");
  ASSERT_EQ(Open().InstallFiles(view, "C:\\Halvenor", {}), engine::Outcome::Done);
  EXPECT_EQ(testenv::ReadFile(installed() / "setup.exe"), "the program, saved again");
  EXPECT_FALSE(fs::exists(installed() / "setup (1).exe"));
  ASSERT_EQ(Uninstall(), engine::Outcome::Done);
  EXPECT_FALSE(fs::exists(installed()));
}

}  // namespace
