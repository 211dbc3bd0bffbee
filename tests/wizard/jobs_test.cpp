// The form as the view of the engine's jobs: what its Installing and Removing pages show of
// what the session reports, walked as a user walks it.
#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <filesystem>

#include "kit/listing.h"
#include "platform/folders.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "tests/support/distribution.h"
#include "tests/support/test_env.h"
#include "tests/support/wizard_driver.h"
#include "wizard/form.h"

namespace fs = std::filesystem;
using win::MsgId;

namespace {

// Each test builds its own distribution under C:\dist, so a case can leave a member out; the
// message boxes raised by the wizard are recorded here in order and read back through boxes.ids().
class JobsTest : public testenv::PrefixTest {
 protected:
  void SetUp() override {
    PrefixTest::SetUp();
    distribution = driveC() / "dist";
  }

  fs::path distribution;
  win::ScopedMessageRecorder boxes;
};

TEST_F(JobsTest, ACompleteInstallationClosesTheWizardWithItsLastWords) {
  testenv::MakeDistribution(distribution);
  auto form = testenv::Install("C:\\Halvenor");
  EXPECT_EQ(boxes.ids(), (testenv::Ids{MsgId::Installed}));
  // A complete run leaves the bar at 13 of a maximum of 14, one step short, even though the wizard
  // has already closed.
  EXPECT_EQ(form->PB->value(), 13);
  EXPECT_EQ(form->PB->maximum(), 14);
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(form->L_I2->text(), "OK, close the setup.");
  // A label narrower than its size hint would clip "OK, close the setup.", so the width is checked
  // against the hint.
  EXPECT_GE(form->L_I2->width(), form->L_I2->sizeHint().width()) << "text cut short";
  EXPECT_EQ(testenv::Caption(*form->Button2), "Close");
  EXPECT_TRUE(form->Button2->isEnabled());
  // Closing emptied the working folder; the folder itself stays while it is the current one.
  EXPECT_TRUE(kit::FolderNames(*win::ToHost(form->TempFolder)).empty());
}

// A failure before the first payload and one after some: the Installing page lets the user
// leave and shows no progress any more.
TEST_F(JobsTest, AFailedInstallationLeavesTheUserOnlyExit) {
  // One row per failure: label names the trace, leaveOut is a distribution member to omit (null
  // for none), says lists the boxes in order, and stepped is where the bar stops. For example,
  // "payload missing" omits qzr2t, reaches 8, then shows MemberMissing and InstallationFailed.
  const struct {
    const char* label;
    const char* leaveOut;
    const char* destination;
    testenv::Ids says;
    int stepped;
  } cases[] = {
      {"destination not made", nullptr, "C:\\Missing\\Halvenor", {MsgId::DestinationNotMade}, 0},
      {"payload missing",
       "qzr2t",
       "C:\\Halvenor",
       {MsgId::MemberMissing, MsgId::InstallationFailed},
       8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The recorder outlives the loop, so it is emptied per case; otherwise the second case would
    // also see DestinationNotMade.
    boxes.boxes.clear();
    kit::DistributionOptions options;
    if (c.leaveOut) {
      options.leaveOut.insert(c.leaveOut);
    }
    testenv::MakeDistribution(distribution, options);
    auto form = testenv::Install(c.destination);
    EXPECT_EQ(boxes.ids(), c.says);
    // Both failures stay on Step 6 whether the bar stopped at 0 or at 8. The only control left is
    // an enabled Exit, and the progress widgets are hidden.
    EXPECT_EQ(form->Step, 6);
    EXPECT_EQ(form->PB->value(), c.stepped);
    EXPECT_TRUE(form->Button1->isHidden());
    EXPECT_TRUE(form->Button2->isEnabled());
    EXPECT_TRUE(form->PB->isHidden());
    EXPECT_TRUE(form->L_I1->isHidden());
    EXPECT_TRUE(form->L_I2->isHidden());
    EXPECT_TRUE(form->isVisible());
  }
}

TEST_F(JobsTest, TheRemovalClosesTheWizardOrSaysItsError) {
  testenv::MakeDistribution(distribution);
  // The install finishes first; the module path then points at the installed setup.exe, so the
  // removal reads the qzr2.ini beside that copy.
  testenv::Install("C:\\Halvenor").End();
  const fs::path installed = driveC() / "Halvenor";
  win::SetModulePath(installed / "setup.exe");

  // The real settings are kept, to be written back for the second, successful removal.
  const std::string settings = testenv::ReadFile(installed / "qzr2.ini");
  // These settings have no Install key, so the removal stops with SettingsUnreadable.
  testenv::WriteFile(installed / "qzr2.ini", "[Options]\r\nFont name=Arial\r\n");
  boxes.boxes.clear();
  {
    // This form lives only in this block, so it is destroyed before the second removal starts.
    auto form = testenv::Uninstall();
    EXPECT_EQ(boxes.ids(), (testenv::Ids{MsgId::SettingsUnreadable}));
    EXPECT_EQ(form->L_I3->text(), "Uninstall error.");
    EXPECT_GE(form->L_I3->width(), form->L_I3->sizeHint().width()) << "text cut short";
    EXPECT_TRUE(form->Button2->isEnabled());
    EXPECT_TRUE(form->Button2->isVisible());
    EXPECT_TRUE(form->Button1->isHidden());
    EXPECT_TRUE(form->isVisible());
  }

  // With the settings restored, the removal reports Removed, closes the wizard and deletes
  // qzr2.exe.
  testenv::WriteFile(installed / "qzr2.ini", settings);
  boxes.boxes.clear();
  auto form = testenv::Uninstall();
  EXPECT_EQ(boxes.ids(), (testenv::Ids{MsgId::Removed}));
  EXPECT_FALSE(form->isVisible());
  EXPECT_FALSE(fs::exists(installed / "qzr2.exe"));
}

}  // namespace
