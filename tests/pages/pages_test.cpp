// The wizard's page logic alone, with no window: a view that records what it is told to show
// walks both paths as a user would, with the boxes answered by the recorder, in a prefix of the
// test's own.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/session.h"
#include "kit/listing.h"
#include "pages/texts.h"
#include "pages/wizard.h"
#include "platform/fault_seam.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "tests/support/distribution.h"
#include "tests/support/test_env.h"

namespace fs = std::filesystem;
using pages::Job;
using pages::Page;
using win::MsgId;

namespace {

// A window that shows whatever it is told and closes when the logic lets it.
class RecordingView : public pages::WizardView {
 public:
  void Show(const pages::Screen& screen) override { shown.push_back(screen); }
  void ShowDestination(const std::string& text) override { destination = text; }
  void PaintNow() override { painted.push_back(shown.back()); }
  void CloseWindow() override {
    ++closeAsked;
    if (!closed && wizard->Close()) {
      closed = true;
    }
  }

  const pages::Screen& screen() const { return shown.back(); }

  pages::Wizard* wizard = nullptr;
  std::vector<pages::Screen> shown;
  std::vector<pages::Screen> painted;  // as the window was painted before a job
  std::string destination;
  int closeAsked = 0;
  bool closed = false;
};

// What the user does while a job runs, as the window takes input while the archive component
// works: done once, at the job's first change on disk.
std::function<void()> g_duringJob;
int ActDuringJob(win::FileOp /*op*/, win::FilePhase phase) {
  if (phase == win::FilePhase::Job && g_duringJob) {
    const std::function<void()> act = std::move(g_duringJob);
    g_duringJob = nullptr;
    act();
  }
  return 0;
}

class PagesTest : public testenv::PrefixTest {
 protected:
  void SetUp() override {
    PrefixTest::SetUp();
    distribution = driveC() / "dist";
  }

  // The program started from the distribution folder, as main() starts the wizard.
  pages::Wizard& Start(const kit::DistributionOptions& options = {}) {
    testenv::MakeDistribution(distribution, options);
    return Open();
  }
  pages::Wizard& Open() {
    wizard.reset();
    session = std::make_unique<engine::Session>();
    EXPECT_EQ(session->Open(), engine::Start::Ready);
    view = RecordingView();
    wizard = std::make_unique<pages::Wizard>(*session, view);
    view.wizard = wizard.get();
    wizard->FormCreate();
    wizard->Present();
    return *wizard;
  }
  void NextTimes(int times) {
    for (int i = 0; i < times; ++i) {
      wizard->Next();
    }
  }
  const pages::Screen& screen() const { return view.screen(); }

  fs::path distribution;
  win::ScopedMessageRecorder boxes;
  RecordingView view;
  std::unique_ptr<engine::Session> session;
  std::unique_ptr<pages::Wizard> wizard;
};

TEST_F(PagesTest, StartsOnTheWelcomePageWithTheDefaultDestination) {
  pages::Wizard& pages = Start();
  EXPECT_EQ(pages.Step, 1);
  EXPECT_EQ(pages.SetupFolder, "C:\\dist\\");
  EXPECT_EQ(pages.TempFolder, session->folders().TempFolder);
  EXPECT_EQ(view.destination, "C:\\Program Files\\Halvenor Player II");
  EXPECT_EQ(pages.Destination(), view.destination);
  ASSERT_EQ(view.shown.size(), 1u);
  EXPECT_EQ(screen().page, Page::Welcome);
  EXPECT_EQ(screen().caption, "Halvenor Player Setup");
  EXPECT_EQ(screen().WhatDo, Job::Install);
  EXPECT_EQ(screen().Button1, (pages::Control{"Next >>", true, true}));
  EXPECT_EQ(screen().Button2, (pages::Control{"Exit", true, true}));
  EXPECT_EQ(screen().L_I1.caption, "Coping files...");
  EXPECT_EQ(screen().L_I2.caption, "PLEASE WAIT");
  EXPECT_EQ(screen().L_I3.caption, "Please wait.");
  EXPECT_EQ(screen().PB, (pages::Bar{true, 100, 0}));
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(PagesTest, TheInstallPathGoesThroughPagesOneToFiveAndMakesNothingOnTheWay) {
  Start();
  const kit::Tree before = kit::ReadTree(prefix());
  struct Expected {
    int step;
    Page page;
    const char* caption;
    const char* button;
  };
  const Expected walk[] = {
      {2, Page::Choice, "Halvenor Player Setup", "Next >>"},
      {3, Page::Licence, "Installing Halvenor Player II", "Next >>"},
      {4, Page::Destination, "Installing Halvenor Player II", "Next >>"},
      {5, Page::Ready, "Installing Halvenor Player II", "Install"},
  };
  for (const Expected& next : walk) {
    SCOPED_TRACE(next.step);
    wizard->Next();
    EXPECT_EQ(wizard->Step, next.step);
    EXPECT_EQ(screen().page, next.page);
    EXPECT_EQ(screen().caption, next.caption);
    EXPECT_EQ(screen().Button1, (pages::Control{next.button, true, true}));
    EXPECT_EQ(screen().Button2, (pages::Control{"Exit", true, true}));
  }
  EXPECT_EQ(screen().dd, "C:\\Program Files\\Halvenor Player II");
  EXPECT_EQ(view.painted.size(), 0u);
  EXPECT_TRUE(boxes.boxes.empty());
  EXPECT_EQ(kit::ReadTree(prefix()), before);
}

// The Ready page shows the destination exactly as the user left it, whatever it is; the
// installation, not the wizard, says what is wrong with it.
TEST_F(PagesTest, TheReadyPageShowsTheDestinationAsTyped) {
  for (const std::string typed : {"", "  C:\\a\\..\\b  ", "<u>x</u> & y", "D:relative"}) {
    SCOPED_TRACE(typed);
    Start();
    NextTimes(3);
    wizard->DestinationTyped(typed);
    wizard->Next();
    EXPECT_EQ(wizard->Step, 5);
    EXPECT_EQ(screen().dd, typed);
    EXPECT_EQ(wizard->Destination(), typed);
  }
}

// Until the job starts the user may leave from every page; the close box and Exit do the same.
TEST_F(PagesTest, ExitOnEveryPageBeforeTheJobClosesAndEmptiesTheWorkingFolder) {
  for (int page = 1; page <= 5; ++page) {
    SCOPED_TRACE(page);
    Start();
    NextTimes(page - 1);
    const fs::path work = *win::ToHost(wizard->TempFolder);
    testenv::WriteFile(work / "left.cry", "x");
    wizard->Exit();
    EXPECT_EQ(view.closeAsked, 1);
    EXPECT_TRUE(view.closed);
    EXPECT_FALSE(fs::exists(work));
  }
  // Closing without a working folder says nothing and makes none.
  Start();
  EXPECT_TRUE(wizard->Close());
  EXPECT_FALSE(win::DirectoryExists(wizard->TempFolder));
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(PagesTest, UninstallWithoutSettingsStaysOnTheChoiceThenInstallGoesOn) {
  Start();
  wizard->Next();
  wizard->Choose(Job::Uninstall);
  const size_t before = view.shown.size();
  wizard->Next();
  EXPECT_EQ(boxes.ids(), (testenv::Ids{MsgId::NotInstalled}));
  EXPECT_EQ(wizard->Step, 2);
  EXPECT_EQ(screen().page, Page::Choice);
  EXPECT_EQ(screen().WhatDo, Job::Uninstall);
  EXPECT_EQ(screen().caption, "Halvenor Player Setup");
  EXPECT_EQ(screen().Button1.caption, "Next >>");
  EXPECT_GT(view.shown.size(), before);

  wizard->Choose(Job::Install);
  wizard->Next();
  EXPECT_EQ(wizard->Step, 3);
  EXPECT_EQ(screen().page, Page::Licence);
  EXPECT_EQ(boxes.boxes.size(), 1u);
}

// While a job runs, "Next >>" is gone and "Exit" disabled: neither the keys that stand for them
// nor the close box does anything, whatever the view lets through.
TEST_F(PagesTest, TheJobCannotBeLeftOrStartedAgainWhileItRuns) {
  Start();
  NextTimes(3);
  wizard->DestinationTyped("C:\\Halvenor");
  wizard->Next();
  bool closable = true;
  bool busy = false;
  g_duringJob = [&] {
    busy = wizard->Busy;
    wizard->Next();
    wizard->Exit();
    closable = wizard->Close();
  };
  win::SetFaultHook(ActDuringJob);
  wizard->Next();
  win::SetFaultHook(nullptr);

  ASSERT_EQ(view.painted.size(), 1u);
  const pages::Screen& painted = view.painted.front();
  EXPECT_EQ(painted.page, Page::Installing);
  EXPECT_FALSE(painted.Button1.visible);
  EXPECT_FALSE(painted.Button2.enabled);
  EXPECT_EQ(painted.L_I1, (pages::Control{"Coping files...", true, true}));
  EXPECT_EQ(painted.L_I2, (pages::Control{"PLEASE WAIT", true, true}));
  EXPECT_TRUE(busy);
  EXPECT_FALSE(closable);
  EXPECT_EQ(view.closeAsked, 1);  // the job's own, once it was done
  EXPECT_EQ(boxes.ids(), (testenv::Ids{MsgId::Installed}));
  EXPECT_FALSE(wizard->Busy);
}

TEST_F(PagesTest, ACompleteInstallationStepsTheBarAndClosesWithItsLastWords) {
  Start();
  NextTimes(3);
  wizard->DestinationTyped("C:\\Halvenor");
  wizard->Next();
  wizard->Next();

  EXPECT_EQ(boxes.ids(), (testenv::Ids{MsgId::Installed}));
  EXPECT_TRUE(fs::exists(driveC() / "Halvenor" / "qzr2.exe"));
  EXPECT_EQ(wizard->Step, 6);
  EXPECT_TRUE(view.closed);
  // The bar went up a step at a time, from 0 of 14 to 13.
  std::vector<int> positions;
  for (const pages::Screen& shown : view.shown) {
    if (shown.PB.visible && shown.PB.maximum == 14 &&
        (positions.empty() || positions.back() != shown.PB.position)) {
      positions.push_back(shown.PB.position);
    }
  }
  EXPECT_EQ(positions, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}));
  EXPECT_EQ(screen().L_I1.caption, "");
  EXPECT_EQ(screen().L_I2.caption, "OK, close the setup.");
  EXPECT_EQ(screen().Button2, (pages::Control{"Close", true, true}));
  EXPECT_FALSE(screen().Button1.visible);
  // Closing emptied the working folder.
  EXPECT_TRUE(kit::FolderNames(*win::ToHost(wizard->TempFolder)).empty());
}

// An early failure and a late one: the Installing page lets the user leave and shows no
// progress any more; "Next >>" stays gone.
TEST_F(PagesTest, AFailedInstallationLeavesOnlyExit) {
  const struct {
    const char* label;
    const char* leaveOut;
    const char* destination;
    testenv::Ids says;
  } cases[] = {
      {"empty destination", nullptr, "", {MsgId::DestinationNotMade}},
      {"missing parent", nullptr, "C:\\Missing\\Halvenor", {MsgId::DestinationNotMade}},
      {"payload missing",
       "qzr2t",
       "C:\\Halvenor",
       {MsgId::MemberMissing, MsgId::InstallationFailed}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    boxes.boxes.clear();
    kit::DistributionOptions options;
    if (c.leaveOut) {
      options.leaveOut.insert(c.leaveOut);
    }
    Start(options);
    NextTimes(3);
    wizard->DestinationTyped(c.destination);
    NextTimes(2);
    EXPECT_EQ(boxes.ids(), c.says);
    EXPECT_EQ(wizard->Step, 6);
    EXPECT_EQ(screen().page, Page::Installing);
    EXPECT_FALSE(screen().Button1.visible);
    EXPECT_EQ(screen().Button2, (pages::Control{"Exit", true, true}));
    EXPECT_FALSE(screen().PB.visible);
    EXPECT_FALSE(screen().L_I1.visible);
    EXPECT_FALSE(screen().L_I2.visible);
    EXPECT_FALSE(view.closed);

    // Enter finds no "Next >>", and the handler itself does nothing at step 6.
    wizard->Next();
    wizard->Button1Click();
    EXPECT_EQ(boxes.ids(), c.says);
    wizard->Exit();
    EXPECT_TRUE(view.closed);
  }
}

// An error that escapes the job is shown, and the job is over all the same: Exit works again.
TEST_F(PagesTest, AJobCutShortByAnErrorLetsTheUserLeave) {
  Start();
  const fs::path installed = driveC() / "Halvenor";
  testenv::WriteFile(installed / "qzr2.ini", "[Options]\r\n");
  fs::permissions(installed / "qzr2.ini", fs::perms::owner_write, fs::perm_options::remove);
  NextTimes(3);
  wizard->DestinationTyped("C:\\Halvenor");
  NextTimes(2);
  EXPECT_EQ(boxes.ids(), (testenv::Ids{MsgId::Error}));
  EXPECT_FALSE(wizard->Busy);
  EXPECT_TRUE(screen().Button2.enabled);
  EXPECT_FALSE(view.closed);
  wizard->Exit();
  EXPECT_TRUE(view.closed);
}

TEST_F(PagesTest, TheUninstallPathConfirmsRemovesAndCloses) {
  Start();
  NextTimes(3);
  wizard->DestinationTyped("C:\\Halvenor");
  NextTimes(2);
  ASSERT_EQ(boxes.ids(), (testenv::Ids{MsgId::Installed}));
  const fs::path installed = driveC() / "Halvenor";
  win::SetModulePath(installed / "setup.exe");

  // Once with settings that do not say where the product is, once as installed.
  const std::string settings = testenv::ReadFile(installed / "qzr2.ini");
  for (const bool readable : {false, true}) {
    SCOPED_TRACE(readable);
    testenv::WriteFile(installed / "qzr2.ini", readable ? settings : "[Options]\r\n");
    boxes.boxes.clear();
    Open();
    wizard->Next();
    wizard->Choose(Job::Uninstall);
    wizard->Next();
    EXPECT_EQ(wizard->Step, 7);
    EXPECT_EQ(screen().page, Page::ConfirmRemoval);
    EXPECT_EQ(screen().caption, "Uninstalling Halvenor Player II");
    EXPECT_EQ(screen().Button1, (pages::Control{"Uninstall", true, true}));
    EXPECT_TRUE(boxes.boxes.empty());

    wizard->Next();
    ASSERT_EQ(view.painted.size(), 1u);
    EXPECT_EQ(view.painted.front().page, Page::Removing);
    EXPECT_FALSE(view.painted.front().Button1.visible);
    EXPECT_FALSE(view.painted.front().Button2.enabled);
    EXPECT_EQ(wizard->Step, 7);
    EXPECT_EQ(screen().page, Page::Removing);
    EXPECT_FALSE(screen().Button1.visible);
    if (readable) {
      EXPECT_EQ(boxes.ids(), (testenv::Ids{MsgId::Removed}));
      EXPECT_TRUE(view.closed);
      EXPECT_FALSE(fs::exists(installed / "qzr2.exe"));
    } else {
      EXPECT_EQ(boxes.ids(), (testenv::Ids{MsgId::SettingsUnreadable}));
      EXPECT_EQ(screen().L_I3.caption, "Uninstall error.");
      EXPECT_EQ(screen().Button2, (pages::Control{"Exit", true, true}));
      EXPECT_FALSE(view.closed);
      // The removal runs once: Enter finds no button to press.
      wizard->Next();
      EXPECT_EQ(boxes.boxes.size(), 1u);
      EXPECT_TRUE(fs::exists(installed / "qzr2.exe"));
    }
  }
}

// Alt's letters: on every page, the captions shown together have letters of their own, and a
// caption that is not the form's own (a typed folder) gets none and keeps its ampersands.
TEST(Mnemonics, NoTwoCaptionsShownTogetherShareALetter) {
  namespace text = pages::text;
  const std::vector<std::vector<const char*>> together = {
      {text::WhatDo, text::Install, text::Uninstall, text::Next, text::Exit},
      {text::LicenceLabel, text::Next, text::Exit},
      {text::DestinationLabel, text::Next, text::Exit},
      {text::Install, text::Exit},
      {text::Uninstall, text::Exit},
      {text::Close},
  };
  for (const auto& captions : together) {
    std::set<char> letters;
    for (const char* caption : captions) {
      const std::string marked = text::Mnemonic(caption);
      const size_t mark = marked.find('&');
      ASSERT_NE(mark, std::string::npos) << caption;
      EXPECT_TRUE(letters.insert(static_cast<char>(std::tolower(marked[mark + 1]))).second)
          << caption;
      std::string shown = marked;
      shown.erase(mark, 1);
      EXPECT_EQ(shown, caption);
    }
  }
  EXPECT_EQ(text::Mnemonic("Next >>"), "&Next >>");
  EXPECT_EQ(text::Mnemonic("Exit"), "E&xit");
  EXPECT_EQ(text::Mnemonic("C:\\Tom & Jerry"), "C:\\Tom && Jerry");
  EXPECT_EQ(text::Mnemonic("Setup is ready for installation."), "Setup is ready for installation.");
}

}  // namespace
