// InstallFiles from end to end through the session, in a prefix of the test's own: what lands
// on disk, what the view is told, and which boxes the job shows.
#include <gtest/gtest.h>

#include <filesystem>

#include "kit/listing.h"
#include "platform/files.h"
#include "platform/inifile.h"
#include "platform/paths.h"
#include "product/product.h"
#include "protect/decrypt.h"
#include "protect/stored.h"
#include "tests/engine/engine_fixture.h"
#include "tests/support/distribution.h"
#include "tests/support/installed_product.h"
#include "tests/support/lnk_reader.h"

namespace fs = std::filesystem;
using win::MsgId;

namespace {

using testenv::kInstalledFiles;

// Each payload's file as the user finds it, then each copy of the distribution.
const std::vector<std::string> kSteps = {
    "license.txt", "readme.txt", "release.txt", "qzr2i.ico", "qze.exe",     "qzr2.hlp",  "qzr2.cnt",
    "qzr2.exe",    "qzr2",       "back05.avi",  "setup.exe", "qzrinst.ilb", "UnzDll.dll"};

kit::DistributionOptions WithoutPayload(const char* base) {
  kit::DistributionOptions options;
  options.leaveOut.insert(base);
  return options;
}

class InstallTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    distribution = driveC() / "dist";
  }

  // Lays out the distribution, opens the session from it and installs.
  engine::Outcome Install(const std::string& destination,
                          const kit::DistributionOptions& options = {},
                          engine::InstallChoices choices = {}) {
    testenv::MakeDistribution(distribution, options);
    return Open().InstallFiles(view, destination, choices);
  }

  fs::path distribution;
};

TEST_F(InstallTest, CompleteInstallation) {
  ASSERT_EQ(Install(product::DefaultDestination), engine::Outcome::Done);
  const fs::path installed = driveC() / "Program Files" / "Halvenor Player II";

  EXPECT_EQ(kit::FolderNames(installed), kInstalledFiles);
  EXPECT_EQ(testenv::ReadFile(installed / "qzr2.exe"),
            testenv::ReadFile(fs::path(QZR_PRODUCT_DIR) / "qzr2t.exe"));
  EXPECT_EQ(testenv::ReadFile(installed / "qzr2.hlp"),
            testenv::ReadFile(fs::path(QZR_PRODUCT_DIR) / "qzr2_hlp.hlp"));
  EXPECT_EQ(testenv::ReadFile(installed / "qzrinst.ilb"),
            testenv::ReadFile(distribution / "qzrinst.ilb"));

  const fs::path group = Host(session->folders().GroupFolder);
  EXPECT_EQ(kit::FolderNames(group), testenv::kGroupLinks);
  const auto player = testenv::ReadLnk(group / "Halvenor Player II.LNK");
  ASSERT_TRUE(player);
  EXPECT_EQ(player->localBasePath, "C:\\Program Files\\Halvenor Player II\\qzr2.exe");
  EXPECT_EQ(player->workingDir, "C:\\Program Files\\Halvenor Player II\\");

  win::TIniFile settings("C:\\Program Files\\Halvenor Player II\\qzr2.ini");
  EXPECT_EQ(settings.ReadString("Options", "Install", ""),
            "C:\\Program Files\\Halvenor Player II\\");
  EXPECT_EQ(settings.ReadString("Options", "CDROMVideo", ""),
            "C:\\Program Files\\Halvenor Player II\\back05.avi");

  // One step for each payload and copy, one to spare; the completion said, then reported.
  EXPECT_EQ(view.maximum, 14);
  EXPECT_EQ(view.steps, kSteps);
  EXPECT_EQ(view.events.front(), "hide progress");
  EXPECT_EQ(view.Last(2), (std::vector<std::string>{"box installed", "installation completed"}));
  ASSERT_EQ(view.ids(), (testenv::Ids{MsgId::Installed}));
  EXPECT_EQ(view.boxes[0].text, std::string(DecryptText(StoredCompletionMessage)));
  EXPECT_EQ(view.boxes[0].kind, win::MsgKind::Information);
}

TEST_F(InstallTest, TraditionalArchiveInstallsToo) {
  kit::DistributionOptions traditional;
  traditional.encryption = kit::Encryption::Traditional;
  EXPECT_EQ(Install("C:\\Halvenor", traditional), engine::Outcome::Done);
  EXPECT_EQ(kit::FolderNames(driveC() / "Halvenor"), kInstalledFiles);
  EXPECT_EQ(view.steps, kSteps);
}

TEST_F(InstallTest, WithoutIconsMakesNoGroupAndMissingParentsAreMadeWhenAsked) {
  EXPECT_EQ(Install("C:\\Apps\\Media\\Halvenor", {}, {true, false}), engine::Outcome::Done);
  EXPECT_EQ(kit::FolderNames(driveC() / "Apps" / "Media" / "Halvenor"), kInstalledFiles);
  EXPECT_FALSE(fs::exists(Host(session->folders().GroupFolder)));
  EXPECT_EQ(view.ids(), (testenv::Ids{MsgId::Installed}));
}

TEST_F(InstallTest, SecondInstallationIntoTheSameFolderReplacesTheFiles) {
  ASSERT_EQ(Install("C:\\Halvenor"), engine::Outcome::Done);
  const fs::path installed = driveC() / "Halvenor";
  testenv::WriteFile(installed / "readme.txt", "edited by the user");
  testenv::WriteFile(installed / "qzr2.ini",
                     testenv::ReadFile(installed / "qzr2.ini") + "[Player]\r\nVolume=7\r\n");
  view.Clear();

  EXPECT_EQ(session->InstallFiles(view, "C:\\Halvenor", {}), engine::Outcome::Done);
  EXPECT_EQ(kit::FolderNames(installed), kInstalledFiles);
  EXPECT_EQ(testenv::ReadFile(installed / "readme.txt"),
            testenv::ReadFile(fs::path(QZR_PRODUCT_DIR) / "readme.txt"));
  win::TIniFile settings("C:\\Halvenor\\qzr2.ini");
  EXPECT_EQ(settings.ReadString("Player", "Volume", ""), "7");
  EXPECT_EQ(view.ids(), (testenv::Ids{MsgId::Installed}));
}

// What stops the job before the archive is opened says so and reports the failure; the bar
// was never shown.
TEST_F(InstallTest, AFolderThatCannotBeMadeStopsBeforeTheArchive) {
  const struct {
    const char* destination;
    engine::Outcome outcome;
    MsgId says;
  } cases[] = {
      {"", engine::Outcome::DestinationNotMade, MsgId::DestinationNotMade},
      {"C:\\Missing\\Halvenor", engine::Outcome::DestinationNotMade, MsgId::DestinationNotMade},
  };
  testenv::MakeDistribution(distribution);
  Open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.destination);
    view.Clear();
    EXPECT_EQ(session->InstallFiles(view, c.destination, {}), c.outcome);
    EXPECT_EQ(view.ids(), testenv::Ids{c.says});
    EXPECT_EQ(view.events,
              (std::vector<std::string>{"hide progress", std::string("box ") + win::IdName(c.says),
                                        "installation failed"}));
  }
  EXPECT_FALSE(fs::exists(driveC() / "Missing"));
}

TEST_F(InstallTest, ArchiveRemovedAfterTheStartSaysE03) {
  testenv::MakeDistribution(distribution);
  Open();
  fs::remove(distribution / "qzrinst.ilb");
  EXPECT_EQ(session->InstallFiles(view, "C:\\Halvenor", {}), engine::Outcome::ArchiveUnreadable);
  EXPECT_EQ(view.ids(), (testenv::Ids{MsgId::ArchiveUnreadable}));
  EXPECT_EQ(view.Last(1), (std::vector<std::string>{"installation failed"}));
  EXPECT_TRUE(kit::FolderNames(driveC() / "Halvenor").empty());
}

TEST_F(InstallTest, MissingPayloadTakesBackTheUnpackedFiles) {
  EXPECT_EQ(Install("C:\\Halvenor", WithoutPayload("qzr2t")), engine::Outcome::PayloadFailed);
  EXPECT_TRUE(kit::FolderNames(driveC() / "Halvenor").empty());
  EXPECT_TRUE(kit::FolderNames(Host(session->folders().GroupFolder)).empty());
  EXPECT_EQ(view.ids(), (testenv::Ids{MsgId::MemberMissing, MsgId::InstallationFailed}));
  EXPECT_EQ(view.boxes[1].text, std::string(DecryptText(StoredFailureMessage)));
  // The bar stopped at the payload that failed; the failure is reported before its box.
  EXPECT_EQ(view.steps.size(), 8u);
  EXPECT_EQ(view.Last(2),
            (std::vector<std::string>{"installation failed", "box installation-failed"}));
}

TEST_F(InstallTest, LateFailurePutsBackForeignAndEarlierFiles) {
  const fs::path installed = driveC() / "Halvenor";
  // The user's own files, and files of an earlier installation, some hidden or read-only.
  testenv::WriteFile(installed / "notes.doc", "mine");
  testenv::WriteFile(installed / "qzr2.exe", "earlier player");
  testenv::WriteFile(installed / "qzr2.dat", "earlier data");
  testenv::WriteFile(installed / "back05.avi", "earlier video");
  testenv::WriteFile(installed / "readme.txt", "earlier readme");
  ASSERT_TRUE(win::SetFileAttributes("C:\\Halvenor\\notes.doc", win::FILE_ATTRIBUTE_HIDDEN));
  ASSERT_TRUE(win::SetFileAttributes("C:\\Halvenor\\qzr2.dat", win::FILE_ATTRIBUTE_READONLY));

  EXPECT_EQ(Install("C:\\Halvenor", WithoutPayload("qzr2t")), engine::Outcome::PayloadFailed);

  // readme.txt was replaced by this run: the earlier installation's comes back.
  EXPECT_EQ(
      kit::FolderNames(installed),
      (std::vector<std::string>{"back05.avi", "notes.doc", "qzr2.dat", "qzr2.exe", "readme.txt"}));
  EXPECT_EQ(testenv::ReadFile(installed / "readme.txt"), "earlier readme");
  EXPECT_EQ(testenv::ReadFile(installed / "qzr2.exe"), "earlier player");
  EXPECT_EQ(testenv::ReadFile(installed / "qzr2.dat"), "earlier data");
  EXPECT_EQ(testenv::ReadFile(installed / "back05.avi"), "earlier video");
  EXPECT_EQ(win::GetFileAttributes("C:\\Halvenor\\notes.doc"), win::FILE_ATTRIBUTE_HIDDEN);
  EXPECT_EQ(view.ids().back(), MsgId::InstallationFailed);
}

TEST_F(InstallTest, DamagedPayloadIsReportedAndTakenBack) {
  testenv::MakeDistribution(distribution, WithoutPayload("back05"));
  // A payload for back05 whose digest does not match its body, added by an independent peer.
  const fs::path bad = tmp_.path() / "back05.cry";
  const fs::path video = tmp_.path() / "back05.avi";
  testenv::WriteFile(video, "not the video");
  kit::PayloadSource damaged;
  damaged.in = video;
  damaged.name = "back05.avi";
  damaged.digest = std::string(32, '0');
  kit::MakePayload(kit::BuiltProduct(), damaged, bad);
  ASSERT_EQ(testenv::Run({"zip", "-q", "-j", "-P", DecryptText(StoredArchivePassword),
                          (distribution / "qzrinst.ilb").string(), bad.string()}),
            0);

  EXPECT_EQ(Open().InstallFiles(view, "C:\\Halvenor", {}), engine::Outcome::PayloadFailed);
  EXPECT_TRUE(kit::FolderNames(driveC() / "Halvenor").empty());
  EXPECT_EQ(view.ids(), (testenv::Ids{MsgId::UnpackFailed, MsgId::InstallationFailed}));
  EXPECT_EQ(view.boxes[0].text, std::string(DecryptText(StoredUnpackFailureMessage)));
}

}  // namespace
