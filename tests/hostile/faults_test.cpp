// Faults of the machine rather than of the input: a destination whose file system fills up
// during the payloads, a target file held read-only, a working folder that cannot be made.
// Each ends as the program says it does, with the user's files as they were before the run.
#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "kit/envelope.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "protect/stored.h"
#include "tests/hostile/hostile_fixture.h"
#include "tests/hostile/small_drive.h"
#include "tests/support/wizard_driver.h"
#include "wizard/form.h"

namespace fs = std::filesystem;
using hostile::Boxes;
using hostile::HostileTest;
using hostile::SmallDrive;
using testenv::Install;
using win::MsgId;

namespace {

// Where the disk fills: the free pages left on drive D: when the installation starts. Each
// payload's body is written once, straight into its file, which takes a page; the scratch
// container holds nothing. So the payloads numbered by the free pages fit, and the one after
// them fails where its body is written: the deciphering layer's write error, which the
// installation does not catch, as when there is no room at all.
struct FreeRoom {
  const char* label;
  std::size_t pages;
  friend void PrintTo(const FreeRoom& room, std::ostream* os) { *os << room.label; }
};

class FullDisk : public SmallDrive, public ::testing::WithParamInterface<FreeRoom> {
 protected:
  // The product's payloads, with the built programs and the icon, which take several pages,
  // in short stand-ins of a page, so that the pages count the payloads.
  std::vector<ziptest::Member> OnePagePayloads() {
    std::vector<ziptest::Member> members = ProductMembers();
    for (auto& member : members) {
      for (const char* name : {"qzr2i.ico", "qze.exe", "qzr2t.exe"}) {
        if (member.name == fs::path(name).stem().string() + ".cry") {
          const std::string body = std::string("a page for ") + name;
          member.data = kit::Envelope(kit::Container(0, name, kit::Md5Hex(body), body),
                                      hostile::PayloadPassPhrase());
        }
      }
    }
    return members;
  }
};

TEST_P(FullDisk, APayloadThatDoesNotFitIsTakenBack) {
  MakeDistribution(OnePagePayloads());
  PlaceUserFiles(destination());
  FillLeaving(GetParam().pages);
  const hostile::Files before = Outside();

  auto form = Install("D:\\Halvenor");

  ASSERT_EQ(boxes.ids(), hostile::Ids{MsgId::Error});
  EXPECT_NE(boxes.boxes[0].text.find("FileSink"), std::string::npos) << boxes.boxes[0].text;
  // Every payload before the one that failed fitted.
  EXPECT_EQ(form->PB->value(), static_cast<int>(GetParam().pages) + 1);
  EXPECT_TRUE(form->Button2->isEnabled());
  EXPECT_EQ(Outside(), before);
  form->Button2->click();
  EXPECT_EQ(kit::FolderNames(workingFolder()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Hostile, FullDisk,
                         ::testing::Values(FreeRoom{"AtTheFirstPayload", 1},
                                           FreeRoom{"AtTheFourthPayload", 4},
                                           FreeRoom{"AtTheNinthPayload", 9}),
                         [](const auto& info) { return std::string(info.param.label); });

// No room even for the first container: the deciphering layer's write error is not the
// installation's to catch. It stops where it stood with the error's own box and has placed
// nothing.
TEST_F(SmallDrive, NoRoomForTheFirstContainerEndsInTheErrorsBox) {
  MakeDistribution(ProductMembers());
  PlaceUserFiles(destination());
  FillLeaving(0);
  const hostile::Files before = Outside();

  auto form = Install("D:\\Halvenor");

  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].id, MsgId::Error);
  EXPECT_NE(boxes.boxes[0].text.find("FileSink"), std::string::npos) << boxes.boxes[0].text;
  EXPECT_EQ(form->PB->value(), 1);
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(Outside(), before);
  // The job is over: "Exit" closes the wizard, which empties the working folder.
  ASSERT_TRUE(form->Button2->isEnabled());
  form->Button2->click();
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(kit::FolderNames(workingFolder()), std::vector<std::string>{});
}

// A file of the destination held read-only is not written through.
TEST_F(HostileTest, AReadOnlyPayloadTargetFailsTheRunAndStaysAsItWas) {
  MakeDistribution(ProductMembers());
  PlaceUserFiles(installed());
  testenv::WriteFile(installed() / "qze.exe", "the user's own editor");
  fs::permissions(installed() / "qze.exe", fs::perms::owner_write, fs::perm_options::remove);
  const hostile::Files before = Outside();

  auto form = Install(hostile::kDestination);

  EXPECT_EQ(boxes.ids(), hostile::LateFailure({MsgId::UnpackFailed}));
  EXPECT_EQ(form->PB->value(), 5);
  EXPECT_EQ(Outside(), before);
}

// Holding the very bytes that the payload carries, a read-only file passes the digest: the
// installation completes around it, leaves it read-only, and still gives it its final name.
struct KeptFile {
  const char* unpacked;
  const char* final;
  friend void PrintTo(const KeptFile& f, std::ostream* os) { *os << f.unpacked; }
};

class ReadOnlyProductFile : public HostileTest, public ::testing::WithParamInterface<KeptFile> {};

TEST_P(ReadOnlyProductFile, IsAcceptedAndEndsUnderItsFinalName) {
  const KeptFile& kept = GetParam();
  MakeDistribution(ProductMembers());
  fs::create_directories(installed());
  fs::copy_file(fs::path(QZR_PRODUCT_DIR) / kept.unpacked, installed() / kept.unpacked);
  fs::permissions(installed() / kept.unpacked, fs::perms::owner_write, fs::perm_options::remove);
  const auto before = fs::last_write_time(installed() / kept.unpacked);

  Install(hostile::kDestination);

  EXPECT_EQ(boxes.ids(), (hostile::Ids{MsgId::Installed}));
  EXPECT_EQ(fs::last_write_time(installed() / kept.final), before);
  EXPECT_EQ(fs::status(installed() / kept.final).permissions() & fs::perms::owner_write,
            fs::perms::none);
  EXPECT_EQ(fs::exists(installed() / kept.unpacked), kept.unpacked == std::string(kept.final));
}

INSTANTIATE_TEST_SUITE_P(Hostile, ReadOnlyProductFile,
                         ::testing::Values(KeptFile{"qze.exe", "qze.exe"},
                                           KeptFile{"qzr2t.exe", "qzr2.exe"},
                                           KeptFile{"qzr2_hlp.hlp", "qzr2.hlp"}));

// The copies of the distribution files are the product's way to be removed: one that cannot
// be made fails the installation, which takes back what it placed and puts back what it
// replaced.
TEST_F(HostileTest, ACopyThatCannotBeMadeFailsTheRun) {
  MakeDistribution(ProductMembers());
  PlaceUserFiles(installed());
  fs::create_directories(installed() / "UnzDll.dll");
  const hostile::Files before = Outside();

  auto form = Install(hostile::kDestination);

  EXPECT_EQ(boxes.ids(), hostile::LateFailure({}));
  EXPECT_TRUE(Outside() == before);
  EXPECT_TRUE(fs::is_directory(installed() / "UnzDll.dll"));
  EXPECT_EQ(kit::FolderNames(group()), std::vector<std::string>{});
  EXPECT_TRUE(form->Button2->isEnabled());
}

// Windows creates no folder path of 248 characters or more.
TEST_F(HostileTest, ADestinationTooLongForWindowsIsNotCreated) {
  MakeDistribution(ProductMembers());
  const std::string destination = "C:\\" + std::string(249, 'h');
  const hostile::Files before = Outside();

  auto form = Install(destination);

  EXPECT_EQ(boxes.ids(), (hostile::Ids{MsgId::DestinationNotMade}));
  EXPECT_FALSE(fs::exists(driveC() / destination.substr(3)));
  EXPECT_EQ(Outside(), before);
  EXPECT_TRUE(form->Button2->isEnabled());
}

// The close box is refused while the installation runs, as "Exit" is: closing then would
// empty the working folder under the job. The job runs to its end, reports, and closes the
// wizard itself.
TEST_F(HostileTest, TheCloseBoxWaitsForTheInstallation) {
  MakeDistribution(ProductMembers());
  auto form = testenv::StartAndWalkToReady(hostile::kDestination);
  bool busyWhenClosed = false;
  bool closedMidJob = true;
  QTimer::singleShot(0, form.form.get(), [&] {
    busyWhenClosed = form->Busy;
    closedMidJob = form->close();
  });

  form->Button1->click();

  EXPECT_TRUE(busyWhenClosed);
  EXPECT_FALSE(closedMidJob);
  EXPECT_EQ(boxes.ids(), (hostile::Ids{MsgId::Installed}));
  EXPECT_TRUE(fs::exists(installed() / "qzr2.exe"));
  EXPECT_FALSE(form->isVisible());
  EXPECT_FALSE(form->Busy);
}

// The settings file is written last, through the private-profile writer, whose refusal is
// not the installation's to catch: its own box names the file, and the user's settings stay.
TEST_F(HostileTest, AReadOnlySettingsFileIsReportedByItsWriterAndKept) {
  MakeDistribution(ProductMembers());
  PlaceUserFiles(installed());
  testenv::WriteFile(installed() / "qzr2.ini", "[Options]\r\nInstall=C:\\Elsewhere\\\r\n");
  fs::permissions(installed() / "qzr2.ini", fs::perms::owner_write, fs::perm_options::remove);

  auto form = Install(hostile::kDestination);

  EXPECT_EQ(boxes.boxes,
            (Boxes{hostile::Said(MsgId::Error, "Unable to write to C:\\Halvenor\\qzr2.ini")}));
  EXPECT_EQ(testenv::ReadFile(installed() / "qzr2.ini"),
            "[Options]\r\nInstall=C:\\Elsewhere\\\r\n");
  EXPECT_EQ(testenv::ReadFile(installed() / "notes.doc"), "the user's notes");
  EXPECT_TRUE(form->Button2->isEnabled());
  EXPECT_TRUE(form->isVisible());
}

// The working folder cannot be made: the run stops before the destination is touched.
struct Blocker {
  const char* label;
  void (*block)(const fs::path& workingFolder);
  friend void PrintTo(const Blocker& b, std::ostream* os) { *os << b.label; }
};

class WorkingFolder : public HostileTest, public ::testing::WithParamInterface<Blocker> {};

TEST_P(WorkingFolder, ThatCannotBeCreatedStopsTheRunBeforeAnything) {
  MakeDistribution(ProductMembers());
  PlaceUserFiles(installed());
  GetParam().block(workingFolder());
  const hostile::Files before = Outside();

  auto form = Install("C:\\Halvenor\\New");

  EXPECT_EQ(boxes.ids(), (hostile::Ids{MsgId::WorkingFolderNotMade}));
  EXPECT_EQ(form->Step, 6);
  EXPECT_TRUE(form->Button2->isEnabled());
  EXPECT_TRUE(form->PB->isHidden());
  EXPECT_TRUE(form->L_I1->isHidden());
  EXPECT_TRUE(form->L_I2->isHidden());
  EXPECT_FALSE(fs::exists(installed() / "New"));
  form->Button2->click();
  EXPECT_EQ(Outside(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Hostile, WorkingFolder,
    ::testing::Values(
        Blocker{
            "AFileOfThatName",
            [](const fs::path& working) { testenv::WriteFile(working, "a file of the user's"); }},
        Blocker{"ALinkToNowhere",
                [](const fs::path& working) { fs::create_symlink("nowhere", working); }},
        Blocker{"ALinkToAFolderElsewhere",
                [](const fs::path& working) {
                  const fs::path elsewhere = working.parent_path() / "Documents";
                  testenv::WriteFile(elsewhere / "precious.doc", "the user's");
                  fs::create_directory_symlink(elsewhere, working);
                }},
        Blocker{"NoTempFolder",
                [](const fs::path& working) { fs::remove_all(working.parent_path()); }}),
    [](const auto& info) { return std::string(info.param.label); });

// A working folder that is a link to a folder of the user's is not the program's to empty,
// even when the wizard closes before any installation.
TEST_F(HostileTest, ClosingTheWizardLeavesAFolderBehindALinkAlone) {
  MakeDistribution(ProductMembers());
  const fs::path elsewhere = tmp_.path() / "Documents";
  testenv::WriteFile(elsewhere / "precious.doc", "the user's");
  fs::create_directory_symlink(elsewhere, workingFolder());
  const hostile::Files before = hostile::Snapshot(tmp_.path());
  EXPECT_TRUE(win::IsSymbolicLink(win::GetTempPath() + "qzrinst\\"));
  EXPECT_FALSE(win::IsSymbolicLink(win::GetTempPath()));
  EXPECT_FALSE(win::IsSymbolicLink("C:\\"));

  const testenv::Wizard form = testenv::Start();
  form->show();
  form->Button2->click();

  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(hostile::Snapshot(tmp_.path()), before);
  EXPECT_TRUE(boxes.boxes.empty());
}

}  // namespace
