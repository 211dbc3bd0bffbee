// Links, hard links, pipes, devices and letter case planted where the program writes, deletes
// or reads: whatever it does there, a folder outside the product's folders stays byte for byte
// and mode for mode as it was, every run ends, and the user sees the message of the situation.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <QLabel>
#include <QPushButton>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "engine/session.h"
#include "kit/envelope.h"
#include "platform/folders.h"
#include "platform/instance.h"
#include "platform/journal.h"
#include "platform/prefix.h"
#include "protect/stored.h"
#include "tests/hostile/hostile_fixture.h"
#include "tests/support/wizard_driver.h"
#include "wizard/widgets.h"

namespace fs = std::filesystem;
using hostile::Boxes;
using hostile::HostileTest;
using win::MsgId;

namespace {

enum class Node { LinkToFile, DanglingLink, HardLink, Pipe, LinkToDevice, LinkToFolder };
enum class Place { Destination, WorkingFolder, Group };

const char* NodeName(Node node) {
  static const char* const kNames[] = {"LinkToFile", "DanglingLink", "HardLink",
                                       "Pipe",       "LinkToDevice", "LinkToFolder"};
  return kNames[static_cast<int>(node)];
}

class OutsideTest : public HostileTest {
 protected:
  void SetUp() override {
    HostileTest::SetUp();
    // A run that blocks on a pipe or device ends the test here rather than CI's whole run.
    alarm(120);
    testenv::WriteFile(outside() / "letter.txt", "the user's letter");
    setxattr((outside() / "letter.txt").c_str(), "user.DOSATTRIB", "0x2", 3, 0);
    fs::permissions(outside() / "letter.txt", fs::perms::owner_write | fs::perms::group_write,
                    fs::perm_options::remove);
    testenv::WriteFile(outside() / "ledger.txt", "the user's ledger");
    testenv::WriteFile(outside() / "Documents" / "plan.txt", "the user's plan");
    testenv::WriteFile(outside() / "Documents" / "photo.jpg", "the user's photo");
  }
  void TearDown() override { alarm(0); }

  fs::path outside() const { return tmp_.path() / "outside"; }
  fs::path Folder(Place place) const {
    switch (place) {
      case Place::Destination:
        return installed();
      case Place::WorkingFolder:
        return workingFolder();
      case Place::Group:
        return group();
    }
    return {};
  }

  // Puts the node at the path, replacing what stands there.
  void Plant(Node node, const fs::path& at) {
    fs::create_directories(at.parent_path());
    std::error_code ec;
    fs::remove(at, ec);
    int result = 0;
    switch (node) {
      case Node::LinkToFile:
        result = symlink((outside() / "letter.txt").c_str(), at.c_str());
        break;
      case Node::DanglingLink:
        result = symlink((outside() / "made-through-a-link.txt").c_str(), at.c_str());
        break;
      case Node::HardLink:
        result = link((outside() / "ledger.txt").c_str(), at.c_str());
        break;
      case Node::Pipe:
        result = mkfifo(at.c_str(), 0644);
        break;
      case Node::LinkToDevice:
        result = symlink("/dev/zero", at.c_str());
        break;
      case Node::LinkToFolder:
        result = symlink((outside() / "Documents").c_str(), at.c_str());
        break;
    }
    ASSERT_EQ(result, 0) << NodeName(node) << " at " << at << ": " << std::strerror(errno);
  }

  hostile::Ids Completion() const { return {MsgId::Installed}; }

  // Installs the product cleanly and makes the installed copy the running program.
  void InstallCleanly() {
    MakeDistribution(ProductMembers());
    testenv::Install(hostile::kDestination);
    ASSERT_EQ(boxes.ids(), Completion());
    boxes.boxes.clear();
    win::SetModulePath(installed() / "setup.exe");
  }

  static bool IsRegular(const fs::path& path) {
    std::error_code ec;
    return fs::symlink_status(path, ec).type() == fs::file_type::regular;
  }
};

struct InstallCase {
  const char* label;
  Place place;
  const char* name;  // the entry of that folder where the node stands
  Node node;
  // What stands at the name after a complete installation: nothing, or the product's file.
  bool productFile;
};

class NodeMetByTheInstallation : public OutsideTest,
                                 public ::testing::WithParamInterface<InstallCase> {};

TEST_P(NodeMetByTheInstallation, IsReplacedAndNothingOutsideChanges) {
  const InstallCase& c = GetParam();
  MakeDistribution(ProductMembers());
  Plant(c.node, Folder(c.place) / c.name);
  const hostile::Files before = hostile::Snapshot(outside());

  testenv::Install(hostile::kDestination);

  EXPECT_EQ(boxes.ids(), Completion());
  EXPECT_EQ(hostile::Snapshot(outside()), before);
  const fs::path at = Folder(c.place) / c.name;
  if (c.productFile) {
    EXPECT_TRUE(IsRegular(at)) << at;
  } else {
    EXPECT_FALSE(fs::exists(fs::symlink_status(at))) << at;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Hostile, NodeMetByTheInstallation,
    ::testing::Values(
        InstallCase{"ScratchContainerLinkedToAFile", Place::Destination, "xxx.tmp",
                    Node::LinkToFile, false},
        InstallCase{"ScratchContainerDanglingLink", Place::Destination, "xxx.tmp",
                    Node::DanglingLink, false},
        InstallCase{"ScratchContainerPipe", Place::Destination, "xxx.tmp", Node::Pipe, false},
        InstallCase{"ScratchContainerLinkedToADevice", Place::Destination, "xxx.tmp",
                    Node::LinkToDevice, false},
        InstallCase{"PayloadTargetLinkedToAFile", Place::Destination, "readme.txt",
                    Node::LinkToFile, true},
        InstallCase{"PayloadTargetDanglingLink", Place::Destination, "release.txt",
                    Node::DanglingLink, true},
        InstallCase{"PayloadTargetHardLink", Place::Destination, "license.txt", Node::HardLink,
                    true},
        InstallCase{"PayloadTargetPipe", Place::Destination, "qze.exe", Node::Pipe, true},
        InstallCase{"PayloadTargetLinkedToAFolder", Place::Destination, "back05.avi",
                    Node::LinkToFolder, true},
        InstallCase{"RenamedPayloadLinkedToAFile", Place::Destination, "qzr2.exe", Node::LinkToFile,
                    true},
        InstallCase{"SettingsFileLinkedToAFile", Place::Destination, "qzr2.ini", Node::LinkToFile,
                    true},
        InstallCase{"SettingsFileHardLink", Place::Destination, "qzr2.ini", Node::HardLink, true},
        InstallCase{"SettingsFileLinkedToADevice", Place::Destination, "qzr2.ini",
                    Node::LinkToDevice, true},
        InstallCase{"CopiedProgramLinkedToAFile", Place::Destination, "setup.exe", Node::LinkToFile,
                    true},
        InstallCase{"CopiedArchiveHardLink", Place::Destination, "qzrinst.ilb", Node::HardLink,
                    true},
        InstallCase{"ExtractedPayloadLinkedToAFile", Place::WorkingFolder, "readme.cry",
                    Node::LinkToFile, false},
        InstallCase{"ExtractedPayloadPipe", Place::WorkingFolder, "back05.cry", Node::Pipe, false},
        InstallCase{"ShortcutLinkedToAFile", Place::Group, "Readme.LNK", Node::LinkToFile, true},
        InstallCase{"ShortcutHardLink", Place::Group, "Help.LNK", Node::HardLink, true}),
    [](const auto& info) { return std::string(info.param.label); });

// A pipe is no settings file that could be edited: the writer's error, and the pipe stays.
TEST_F(OutsideTest, ASettingsFilePipeIsReportedByTheWriter) {
  MakeDistribution(ProductMembers());
  Plant(Node::Pipe, installed() / "qzr2.ini");
  const hostile::Files before = hostile::Snapshot(outside());

  auto form = testenv::Install(hostile::kDestination);

  EXPECT_EQ(boxes.boxes,
            (Boxes{hostile::Said(MsgId::Error, "Unable to write to C:\\Halvenor\\qzr2.ini")}));
  EXPECT_EQ(hostile::Snapshot(outside()), before);
  EXPECT_EQ(fs::symlink_status(installed() / "qzr2.ini").type(), fs::file_type::fifo);
}

// The program group empties wholesale on removal, so a group that leads elsewhere gets no
// shortcuts, and its removal leaves what the link leads to alone.
TEST_F(OutsideTest, AProgramGroupThatIsALinkIsNeitherFilledNorEmptied) {
  MakeDistribution(ProductMembers());
  Plant(Node::LinkToFolder, group());
  const hostile::Files before = hostile::Snapshot(outside());

  testenv::Install(hostile::kDestination);
  EXPECT_EQ(boxes.ids(), Completion());
  EXPECT_EQ(hostile::Snapshot(outside()), before);

  boxes.boxes.clear();
  win::SetModulePath(installed() / "setup.exe");
  testenv::Uninstall();
  EXPECT_EQ(boxes.ids(), (hostile::Ids{MsgId::Removed}));
  EXPECT_EQ(hostile::Snapshot(outside()), before);
  EXPECT_TRUE(fs::is_symlink(group()));
}

struct RemovalCase {
  const char* label;
  Place place;
  const char* name;
  Node node;
};

class NodeMetByTheRemoval : public OutsideTest,
                            public ::testing::WithParamInterface<RemovalCase> {};

// The link itself goes, like the file it stands for; what it leads to keeps its bytes, its
// mode and its attributes.
TEST_P(NodeMetByTheRemoval, GoesItselfAndNothingOutsideChanges) {
  const RemovalCase& c = GetParam();
  InstallCleanly();
  Plant(c.node, Folder(c.place) / c.name);
  const hostile::Files before = hostile::Snapshot(outside());

  testenv::Uninstall();

  EXPECT_EQ(boxes.ids(), (hostile::Ids{MsgId::Removed}));
  EXPECT_EQ(hostile::Snapshot(outside()), before);
  EXPECT_FALSE(fs::exists(fs::symlink_status(Folder(c.place) / c.name)));
}

INSTANTIATE_TEST_SUITE_P(
    Hostile, NodeMetByTheRemoval,
    ::testing::Values(
        RemovalCase{"SearchedFileLinkedToAFile", Place::Destination, "qzr2.exe", Node::LinkToFile},
        RemovalCase{"SearchedFileHardLink", Place::Destination, "qzr2.hlp", Node::HardLink},
        RemovalCase{"SearchedFilePipe", Place::Destination, "qzr2.dat", Node::Pipe},
        RemovalCase{"SearchedFileLinkedToADevice", Place::Destination, "qzr2.cnt",
                    Node::LinkToDevice},
        RemovalCase{"ListedFileLinkedToAFile", Place::Destination, "readme.txt", Node::LinkToFile},
        RemovalCase{"ListedFileDanglingLink", Place::Destination, "UnzDll.dll", Node::DanglingLink},
        RemovalCase{"ShortcutLinkedToAFile", Place::Group, "Readme.LNK", Node::LinkToFile},
        RemovalCase{"ShortcutPipe", Place::Group, "Help.LNK", Node::Pipe}),
    [](const auto& info) { return std::string(info.param.label); });

// A read-only file that has another name outside shares its mode with it: the removal cannot
// clear the mark without changing that file, so it passes the file over.
TEST_F(OutsideTest, AReadOnlyHardLinkStaysRatherThanChangeItsOtherName) {
  InstallCleanly();
  fs::remove(installed() / "qzr2.hlp");
  ASSERT_EQ(link((outside() / "letter.txt").c_str(), (installed() / "qzr2.hlp").c_str()), 0);
  const hostile::Files before = hostile::Snapshot(outside());

  testenv::Uninstall();

  EXPECT_EQ(boxes.ids(), (hostile::Ids{MsgId::Removed}));
  EXPECT_EQ(hostile::Snapshot(outside()), before);
  EXPECT_TRUE(fs::exists(installed() / "qzr2.hlp"));
}

struct SettingsNodeCase {
  const char* label;
  Node node;
};

class SettingsFileThatIsNoFile : public OutsideTest,
                                 public ::testing::WithParamInterface<SettingsNodeCase> {};

// A pipe or a device beside the program is no settings file: as when none is there.
TEST_P(SettingsFileThatIsNoFile, MeansNothingIsInstalledHere) {
  InstallCleanly();
  Plant(GetParam().node, installed() / "qzr2.ini");
  const hostile::Files before = Outside();

  const testenv::Wizard form = testenv::Start();
  form->show();
  form->Button1->click();
  form->WhatDo->SetItemIndex(1);
  form->Button1->click();

  EXPECT_EQ(boxes.ids(), (hostile::Ids{MsgId::NotInstalled}));
  EXPECT_EQ(form->Step, 2);
  EXPECT_EQ(Outside(), before);
}

INSTANTIATE_TEST_SUITE_P(Hostile, SettingsFileThatIsNoFile,
                         ::testing::Values(SettingsNodeCase{"Pipe", Node::Pipe},
                                           SettingsNodeCase{"LinkToDevice", Node::LinkToDevice}),
                         [](const auto& info) { return std::string(info.param.label); });

// An archive that is a pipe or a device is no archive: at start-up it is missing, and once
// the wizard runs it cannot be read; nothing ever waits on it.
TEST_F(OutsideTest, AnArchiveThatIsNoFileIsNeverOpened) {
  MakeDistribution(ProductMembers());
  for (Node node : {Node::Pipe, Node::LinkToDevice}) {
    boxes.boxes.clear();
    Plant(node, distribution() / "qzrinst.ilb");
    engine::Session session;
    EXPECT_EQ(session.Open(), engine::Start::ArchiveMissing) << NodeName(node);
    EXPECT_EQ(boxes.ids(), (hostile::Ids{MsgId::ArchiveMissing}));
  }

  fs::remove(distribution() / "qzrinst.ilb");
  MakeDistribution(ProductMembers());
  auto form = testenv::StartAndWalkToReady(hostile::kDestination);
  Plant(Node::Pipe, distribution() / "qzrinst.ilb");
  boxes.boxes.clear();
  form->Button1->click();
  EXPECT_EQ(boxes.boxes,
            (Boxes{hostile::Said(MsgId::ArchiveComponent,
                                 "Unable to read the central directory of C:\\dist\\qzrinst.ilb"),
                   hostile::Said(MsgId::ArchiveUnreadable, "INTERNAL ERROR E03")}));
}

// Past a few MiB a settings file is damaged: the removal cannot read it and removes nothing.
TEST_F(OutsideTest, AHugeSettingsFileIsUnreadable) {
  InstallCleanly();
  testenv::WriteFile(installed() / "qzr2.ini",
                     "[Options]\r\nInstall=C:\\Halvenor\\\r\n;" + std::string(5 << 20, 'x'));
  const hostile::Files before = Outside();

  auto form = testenv::Uninstall();

  EXPECT_EQ(boxes.ids(), (hostile::Ids{MsgId::SettingsUnreadable}));
  EXPECT_EQ(form->L_I3->text(), "Uninstall error.");
  EXPECT_TRUE(form->Button2->isEnabled());
  EXPECT_EQ(Outside(), before);
}

TEST_F(OutsideTest, AHugeSettingsFileIsNotWrittenOver) {
  MakeDistribution(ProductMembers());
  const std::string huge = "[Options]\r\n;" + std::string(5 << 20, 'x') + "\r\n";
  testenv::WriteFile(installed() / "qzr2.ini", huge);

  auto form = testenv::Install(hostile::kDestination);

  EXPECT_EQ(boxes.boxes,
            (Boxes{hostile::Said(MsgId::Error, "Unable to write to C:\\Halvenor\\qzr2.ini")}));
  EXPECT_EQ(testenv::ReadFile(installed() / "qzr2.ini"), huge);
}

// Closing the wizard empties the working folder: links go themselves, pipes go without being
// opened, and what the links lead to keeps its bytes, mode and attributes.
TEST_F(OutsideTest, ClosingTheWizardTakesLinksAndPipesThemselves) {
  MakeDistribution(ProductMembers());
  const testenv::Wizard form = testenv::Start();
  form->show();
  Plant(Node::LinkToFile, workingFolder() / "readme.cry");
  Plant(Node::LinkToFolder, workingFolder() / "docs");
  Plant(Node::Pipe, workingFolder() / "qze.cry");
  Plant(Node::LinkToDevice, workingFolder() / "zero.cry");
  const hostile::Files before = hostile::Snapshot(outside());

  form->close();

  EXPECT_EQ(hostile::Snapshot(outside()), before);
  EXPECT_EQ(kit::FolderNames(workingFolder()), std::vector<std::string>{"docs"});
  EXPECT_TRUE(boxes.boxes.empty());
}

// Two names that differ only in letter case are two files of the user's: a run that fails
// late takes back its own files and keeps both.
TEST_F(OutsideTest, NamesThatDifferOnlyInCaseBothSurviveALateFailure) {
  std::vector<ziptest::Member> members = ProductMembers();
  std::erase_if(members, [](const ziptest::Member& m) { return m.name == "qzr2t.cry"; });
  MakeDistribution(members);
  testenv::WriteFile(installed() / "Notes.txt", "upper");
  testenv::WriteFile(installed() / "notes.txt", "lower");
  testenv::WriteFile(installed() / "README.TXT", "the user's readme");
  const hostile::Files before = Outside();

  testenv::Install(hostile::kDestination);

  EXPECT_EQ(boxes.ids(), hostile::LateFailure({MsgId::MemberMissing}));
  EXPECT_EQ(testenv::ReadFile(installed() / "Notes.txt"), "upper");
  EXPECT_EQ(testenv::ReadFile(installed() / "notes.txt"), "lower");
  // The payload "readme" wrote over the one file that "readme.txt" names, as Windows would, and
  // the failure puts the user's back.
  EXPECT_EQ(testenv::ReadFile(installed() / "README.TXT"), "the user's readme");
  EXPECT_EQ(Outside(), before);
}

// UNC and device paths name no folder of the prefix's drives.
TEST_F(OutsideTest, AUncDestinationCannotBeCreated) {
  MakeDistribution(ProductMembers());
  testenv::WriteFile(driveC() / "fileserver" / "keep.txt", "on drive C:");
  const hostile::Files before = Outside();

  for (const char* destination : {"\\\\fileserver", "\\\\fileserver\\share\\Halvenor",
                                  "\\\\?\\C:\\Halvenor", "//fileserver/share"}) {
    boxes.boxes.clear();
    auto form = testenv::Install(destination);
    EXPECT_EQ(boxes.ids(), (hostile::Ids{MsgId::DestinationNotMade})) << destination;
    EXPECT_EQ(form->dd->text().toStdString(), destination);
  }
  EXPECT_EQ(Outside(), before);
}

// Another setup program in the same prefix refuses to start, touching nothing; the program
// under test is the real one, started as a user starts it.
TEST_F(OutsideTest, ASecondSetupProgramInThePrefixIsRefused) {
  win::InstanceLock first;
  ASSERT_EQ(first.TryAcquire(), win::InstanceLock::Result::Held);
  const hostile::Files before = hostile::Snapshot(tmp_.path());

  setenv("WINEPREFIX", prefix().c_str(), 1);
  std::string output;
  const int code = testenv::Run({std::string(QZR_DIST_DIR) + "/setup.exe", "/VERYSILENT"}, &output);

  EXPECT_EQ(code, 2);
  EXPECT_NE(output.find("information [already-running]: Setup is already running."),
            std::string::npos)
      << output;
  EXPECT_EQ(hostile::Snapshot(tmp_.path()), before);
  win::InstanceLock second;
  EXPECT_EQ(second.TryAcquire(), win::InstanceLock::Result::Busy);
}

// The child of the interrupted run below: an installation that its parent kills with SIGKILL.
TEST_F(OutsideTest, DISABLED_InterruptedChild) {
  const char* destination = std::getenv("QZR2_TEST_CHILD_DESTINATION");
  ASSERT_NE(destination, nullptr);
  win::UsePrefix(std::getenv("QZR2_TEST_CHILD_PREFIX"));
  win::SetModulePath(std::getenv("QZR2_TEST_CHILD_PROGRAM"));
  testenv::Install(destination);
}

// A run killed in the middle leaves no lock behind, and its journal lets the next setup
// program take back everything it did before that one's own installation and removal.
TEST_F(OutsideTest, AKilledRunIsFollowedByAnInstallationAndARemoval) {
  std::vector<ziptest::Member> members = ProductMembers();
  const std::string video = ziptest::NoiseBytes(48 << 20, 5);
  for (auto& member : members) {
    if (member.name == "back05.cry") {
      member.data = kit::Envelope(kit::Container(0, "back05.avi", kit::Md5Hex(video), video),
                                  hostile::PayloadPassPhrase());
      member.method = ziptest::Method::Store;
    }
  }
  MakeDistribution(members);
  const hostile::Files before = hostile::Snapshot(outside());

  const pid_t child = fork();
  if (child == 0) {
    setenv("QZR2_TEST_CHILD_DESTINATION", hostile::kDestination, 1);
    setenv("QZR2_TEST_CHILD_PREFIX", prefix().c_str(), 1);
    setenv("QZR2_TEST_CHILD_PROGRAM", (distribution() / "setup.exe").c_str(), 1);
    // The child's own temporary folders go with this test's, since it never cleans up.
    setenv("TMPDIR", tmp_.path().c_str(), 1);
    execl("/proc/self/exe", "child", "--gtest_also_run_disabled_tests",
          "--gtest_filter=OutsideTest.DISABLED_InterruptedChild", nullptr);
    _exit(127);
  }
  ASSERT_GT(child, 0);
  // Kill it while it deciphers the last payload into its scratch container.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!fs::exists(installed() / "xxx.tmp") || !fs::exists(installed() / "qzr2.dat")) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the child never reached back05";
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));

  {
    // As every setup program starts: it holds the prefix, then takes back what the killed run
    // left, before anything else.
    engine::Session next;
    EXPECT_NE(next.Open(), engine::Start::AlreadyRunning);
  }
  EXPECT_FALSE(fs::exists(installed()));
  EXPECT_FALSE(fs::exists(workingFolder()));
  EXPECT_FALSE(fs::exists(win::JournalFile()));
  EXPECT_EQ(hostile::Snapshot(outside()), before);
  win::SetModulePath(distribution() / "setup.exe");
  testenv::Install(hostile::kDestination);
  EXPECT_EQ(boxes.ids(), Completion());
  EXPECT_TRUE(testenv::ReadFile(installed() / "back05.avi") == video);

  boxes.boxes.clear();
  win::SetModulePath(installed() / "setup.exe");
  testenv::Uninstall();
  EXPECT_EQ(boxes.ids(), (hostile::Ids{MsgId::Removed}));
  EXPECT_FALSE(fs::exists(installed()));
  EXPECT_EQ(hostile::Snapshot(outside()), before);
}

}  // namespace
