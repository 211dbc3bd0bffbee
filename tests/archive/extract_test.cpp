// Extraction through UnzDll.dll: archives made by libzip (traditional and AES-256 encryption)
// and by Info-ZIP, names that try to leave the working folder, and the failures that must end
// in the component's own box with a count of 0 and nothing half written.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <algorithm>

#include "archive/unzdll/unzdll_api.h"
#include "platform/paths.h"
#include "tests/archive/archive_fixture.h"

namespace fs = std::filesystem;
using archivetest::ArchiveTest;
using archivetest::DamageStoredData;
using archivetest::kPassword;
using archivetest::Names;
using testenv::ReadFile;
using testenv::WriteFile;
using ziptest::Cipher;
using ziptest::Member;
using ziptest::Method;

namespace {

// One archive flavour for ExtractFormat: how the members are compressed and how they are
// encrypted, with a label that names the generated test.
struct Format {
  const char* label;
  Method method;
  Cipher cipher;
  friend void PrintTo(const Format& format, std::ostream* os) { *os << format.label; }
};

class ExtractFormat : public ArchiveTest, public ::testing::WithParamInterface<Format> {};

TEST_P(ExtractFormat, WritesTheNamedMemberWhole) {
  // Larger than the library's read piece, so the member is streamed in several pieces.
  const std::string big = ziptest::NoiseBytes(200 * 1024 + 7, 1);
  const auto [label, method, cipher] = GetParam();
  // Both members share method and cipher, and UseArchive also sets kPassword on the component, so
  // the encrypted cases decrypt with it.
  UseArchive({{"readme.cry", big, method, cipher}, {"other.cry", "other", method, cipher}},
             kPassword);
  ASSERT_EQ(zip.GetCount(), 2);
  // The listing made when UseArchive names the archive already flags encryption, before anything
  // is decrypted.
  EXPECT_EQ(zip.Entries()[0].Encrypted, cipher != Cipher::None);

  EXPECT_EQ(ExtractNames({"readme.cry"}), 1);
  EXPECT_TRUE(boxes.boxes.empty());
  // Extract empties FSpecArgs after a run, so the names must be set again before each extraction.
  EXPECT_TRUE(zip.FSpecArgs.empty());
  // Only the named member lands, and other.cry stays in the archive.
  EXPECT_EQ(Tree(work()), Names{"readme.cry"});
  EXPECT_TRUE(ReadFile(work() / "readme.cry") == big);
}

// Each method is paired with no encryption, traditional encryption and AES-256, six cases in all.
INSTANTIATE_TEST_SUITE_P(
    Archive, ExtractFormat,
    ::testing::Values(Format{"StoredPlain", Method::Store, Cipher::None},
                      Format{"DeflatedPlain", Method::Deflate, Cipher::None},
                      Format{"StoredPkware", Method::Store, Cipher::Pkware},
                      Format{"DeflatedPkware", Method::Deflate, Cipher::Pkware},
                      Format{"StoredAes256", Method::Store, Cipher::Aes256},
                      Format{"DeflatedAes256", Method::Deflate, Cipher::Aes256}),
    [](const auto& info) { return std::string(info.param.label); });

// Info-ZIP writes traditional encryption with its own choices (data descriptors, its own
// headers), so the library is seen to read the format and not only libzip's dialect.
TEST_F(ArchiveTest, ReadsAnInfoZipArchiveWithTraditionalEncryption) {
  // The files are written outside the prefix and zipped there, so only Info-ZIP's writer shapes
  // the archive.
  const std::string big = ziptest::NoiseBytes(150 * 1024, 2);
  WriteFile(tmp_.path() / "in" / "qzr2.cry", big);
  WriteFile(tmp_.path() / "in" / "readme.cry", std::string(5000, 'r'));
  fs::create_directories(driveC() / "arc");
  std::string output;
  // -j stores bare file names without the in folder, -P turns on traditional encryption with
  // kPassword, and a nonzero exit prints the tool's output.
  ASSERT_EQ(
      testenv::Run({"zip", "-q", "-j", "-P", kPassword, (driveC() / "arc" / "iz.zip").string(),
                    (tmp_.path() / "in" / "qzr2.cry").string(),
                    (tmp_.path() / "in" / "readme.cry").string()},
                   &output),
      0)
      << output;
  // This archive is not made by UseArchive, so the password and the file name are set by hand,
  // password first.
  zip.Password = kPassword;
  zip.SetZipFileName("C:\\arc\\iz.zip");
  ASSERT_EQ(zip.GetCount(), 2);

  // The upper-case name still matches the stored qzr2.cry, which lands under its stored spelling.
  EXPECT_EQ(ExtractNames({"QZR2.CRY"}), 1);
  EXPECT_TRUE(ReadFile(work() / "qzr2.cry") == big);
  // The wildcard takes both members; qzr2.cry is written again because the fixture turned
  // ExtrOverWrite on.
  EXPECT_EQ(ExtractNames({"*.cry"}), 2);
  EXPECT_EQ(ReadFile(work() / "readme.cry"), std::string(5000, 'r'));
  EXPECT_TRUE(boxes.boxes.empty());

  // With a wrong password nothing is extracted and exactly one box reports it.
  zip.Password = "wrong";
  EXPECT_EQ(ExtractNames({"readme.cry"}), 0);
  EXPECT_EQ(boxes.boxes.size(), 1u);
}

TEST_F(ArchiveTest, OverwritesOnlyWhenAsked) {
  UseArchive({{"readme.cry", "new"}});
  WriteFile(work() / "readme.cry", "old");
  // Without ExtrOverWrite an existing file keeps its content, the count is 0, and no box is shown
  // for it.
  zip.ExtrOptions.erase(zip::TExtrOpt::ExtrOverWrite);
  EXPECT_EQ(ExtractNames({"readme.cry"}), 0);
  EXPECT_EQ(ReadFile(work() / "readme.cry"), "old");

  // With overwrite on again the file is replaced in place and no stray copy is left in work().
  zip.ExtrOptions.insert(zip::TExtrOpt::ExtrOverWrite);
  EXPECT_EQ(ExtractNames({"readme.cry"}), 1);
  EXPECT_EQ(ReadFile(work() / "readme.cry"), "new");
  EXPECT_EQ(Tree(work()), Names{"readme.cry"});
  EXPECT_TRUE(boxes.boxes.empty());
}

// On Windows a name that differs only in letter case is the same file, and so is a folder.
TEST_F(ArchiveTest, AMemberMeetsItsFileInAnyLetterCase) {
  // Per case: the stored name, whether folder names are kept, whether overwrite is on, the
  // expected count, the host file written beforehand, and its content afterwards.
  struct {
    const char* member;
    bool folders;
    bool overwrite;
    int count;
    const char* file;
    const char* content;
  } const cases[] = {
      {"HELLO.CRY", false, true, 1, "hello.cry", "new"},
      {"HELLO.CRY", false, false, 0, "hello.cry", "old"},
      {"Sub/Hello.Cry", true, true, 1, "sub/hello.cry", "new"},
      {"Sub/Hello.Cry", true, false, 0, "sub/hello.cry", "old"},
      {"\u00dcBER.CRY", false, true, 1, "\u00fcber.cry", "new"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.member) + (c.overwrite ? " overwriting" : " keeping"));
    // work() is emptied each round so that a file from the previous case cannot be matched.
    fs::remove_all(work());
    WriteFile(work() / c.file, "old");
    UseArchive({{c.member, "new"}});
    // The fixture's options are cleared, so each case runs with only the options it lists.
    zip.ExtrOptions.clear();
    if (c.folders) {
      zip.ExtrOptions.insert(zip::TExtrOpt::ExtrDirNames);
    }
    if (c.overwrite) {
      zip.ExtrOptions.insert(zip::TExtrOpt::ExtrOverWrite);
    }
    // An empty name list extracts every member.
    EXPECT_EQ(ExtractNames({}), c.count);
    EXPECT_EQ(ReadFile(work() / c.file), c.content);
    // Sub/Hello.Cry must land in the existing lower-case sub folder, not a new Sub beside it; the
    // last case needs case folding beyond ASCII.
    EXPECT_EQ(Tree(work()), c.folders ? (Names{"sub", c.file}) : Names{c.file});
  }
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(ArchiveTest, AMemberMissingFromTheArchiveWritesNothingSilently) {
  UseArchive({{"readme.cry", "text"}});
  // A name that matches no member gives 0 with no box and no file.
  EXPECT_EQ(ExtractNames({"qzr2t.cry"}), 0);
  EXPECT_TRUE(boxes.boxes.empty());
  EXPECT_TRUE(Tree(work()).empty());
}

// Stored names that climb or carry folders: only their file names land, inside the base.
const std::vector<Member> kClimbingMembers = {
    {"../evil.txt", "e"}, {"a/b/nested.txt", "n"}, {"..\\..\\win.txt", "w"}, {"/abs.txt", "a"}};

TEST_F(ArchiveTest, MembersLandOnlyUnderTheirFileNames) {
  // Every climbing or nested name is cut to its last part, including the backslash form and the
  // absolute /abs.txt, so all four land directly in work().
  UseArchive(kClimbingMembers);
  EXPECT_EQ(ExtractNames({}), 4);
  EXPECT_EQ(Tree(work()), (Names{"abs.txt", "evil.txt", "nested.txt", "win.txt"}));
  EXPECT_EQ(ReadFile(work() / "evil.txt"), "e");
  // Neither the root of drive C nor the folder above it receives a climbing member.
  EXPECT_FALSE(fs::exists(driveC() / "evil.txt"));
  EXPECT_FALSE(fs::exists(driveC() / "win.txt"));
  EXPECT_FALSE(fs::exists(driveC().parent_path() / "win.txt"));
}

TEST_F(ArchiveTest, FolderNamesWhenAskedStayBelowTheBase) {
  UseArchive(kClimbingMembers);
  // With ExtrDirNames the a/b folders are made, while the climbing and absolute parts are still
  // dropped.
  zip.ExtrOptions.insert(zip::TExtrOpt::ExtrDirNames);
  EXPECT_EQ(ExtractNames({}), 4);
  EXPECT_EQ(Tree(work()), (Names{"a", "a/b", "a/b/nested.txt", "abs.txt", "evil.txt", "win.txt"}));
}

TEST_F(ArchiveTest, NamesThatCannotBeFilesArePassedOverAndReported) {
  // Four names leave no usable file name: two that end in .., a folder entry, and one holding a
  // colon; only ok.txt is written.
  UseArchive({{"..", "dots"}, {"x/..", "dots"}, {"sub/", ""}, {"a:b", "colon"}, {"ok.txt", "ok"}});
  std::vector<int> kinds;
  // OnMessage gets each message kind; UNZ_MSG_SKIPPED comes once per passed-over name, and none of
  // them turns into a box.
  zip.OnMessage = [&](int kind, const std::string&) { kinds.push_back(kind); };
  EXPECT_EQ(ExtractNames({}), 1);
  EXPECT_EQ(Tree(work()), Names{"ok.txt"});
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), UNZ_MSG_SKIPPED), 4);
  EXPECT_TRUE(boxes.boxes.empty());
}

// A symbolic link in the base folder is replaced by the member, never written through.
TEST_F(ArchiveTest, ALinkAtTheTargetIsReplacedNotFollowed) {
  UseArchive({{"readme.cry", "member"}});
  WriteFile(tmp_.path() / "outside.txt", "outside");
  // The target in work() is a symbolic link to a file outside the working folder.
  fs::create_symlink(tmp_.path() / "outside.txt", work() / "readme.cry");
  EXPECT_EQ(ExtractNames({"readme.cry"}), 1);
  EXPECT_FALSE(fs::is_symlink(work() / "readme.cry"));
  EXPECT_EQ(ReadFile(work() / "readme.cry"), "member");
  // The link's target keeps its content, so the member was written as a new file where the link
  // stood.
  EXPECT_EQ(ReadFile(tmp_.path() / "outside.txt"), "outside");
}

struct BadCase {
  const char* label;
  Cipher cipher;
  const char* password;  // the one Extract is given
  // When set, the stored data is corrupted after the archive is written.
  bool damage;
  friend void PrintTo(const BadCase& c, std::ostream* os) { *os << c.label; }
};

class ExtractFailure : public ArchiveTest, public ::testing::WithParamInterface<BadCase> {};

TEST_P(ExtractFailure, EndsInABoxWithNothingWritten) {
  const BadCase c = GetParam();
  const std::string data = ziptest::NoiseBytes(100 * 1024, 3);
  // Stored, not deflated, so the raw data appears in the archive for DamageStoredData to find; the
  // archive always gets kPassword, and c.password is only what extraction is given.
  UseArchive({{"readme.cry", data, Method::Store, c.cipher}}, kPassword);
  if (c.damage) {
    DamageStoredData(driveC() / "arc" / "test.zip", data);
  }
  // An existing file, with overwrite on, shows that a failed member never replaces it.
  WriteFile(work() / "readme.cry", "old");
  zip.Password = c.password;

  EXPECT_EQ(ExtractNames({"readme.cry"}), 0);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].kind, win::MsgKind::Plain);
  // The earlier file is intact and no partial or temporary file is left beside it.
  EXPECT_EQ(Tree(work()), Names{"readme.cry"});
  EXPECT_EQ(ReadFile(work() / "readme.cry"), "old");
}

// NoPassword gives an empty password to an AES member; CrcDamage has no encryption, so only the
// damaged data makes it fail.
INSTANTIATE_TEST_SUITE_P(
    Archive, ExtractFailure,
    ::testing::Values(BadCase{"WrongPasswordPkware", Cipher::Pkware, "wrong", false},
                      BadCase{"WrongPasswordAes256", Cipher::Aes256, "wrong", false},
                      BadCase{"NoPassword", Cipher::Aes256, "", false},
                      BadCase{"CrcDamage", Cipher::None, "", true}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(ArchiveTest, AWrongAesPasswordIsNamedInTheBox) {
  UseArchive({{"readme.cry", "text", Method::Deflate, Cipher::Aes256}}, kPassword);
  zip.Password = "wrong";
  EXPECT_EQ(ExtractNames({"readme.cry"}), 0);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  // The box names the archive by the Windows path given to SetZipFileName.
  EXPECT_EQ(boxes.boxes[0].text, "Wrong password for the archive C:\\arc\\test.zip");
}

TEST_F(ArchiveTest, AFileThatIsNotAZipIsReportedByListAndExtract) {
  // 3000 bytes of 'x' are not an archive: listing shows one box and gives 0 entries, and Extract
  // shows a second one.
  WriteFile(driveC() / "arc" / "bad.zip", std::string(3000, 'x'));
  zip.SetZipFileName("C:\\arc\\bad.zip");
  EXPECT_EQ(zip.GetCount(), 0);
  EXPECT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(ExtractNames({"readme.cry"}), 0);
  ASSERT_EQ(boxes.boxes.size(), 2u);
  EXPECT_EQ(boxes.boxes[1], (win::MessageRecorder::Box{
                                win::MsgId::ArchiveComponent, win::MsgKind::Plain,
                                "C:\\arc\\bad.zip is not a ZIP archive, or it is damaged", ""}));
  EXPECT_TRUE(Tree(work()).empty());
}

TEST_F(ArchiveTest, AMissingArchiveIsSilentToListAndReportedByExtract) {
  // A missing archive is quiet while listing, but Extract reports it and still empties FSpecArgs.
  zip.SetZipFileName("C:\\arc\\none.zip");
  EXPECT_EQ(zip.GetCount(), 0);
  EXPECT_TRUE(boxes.boxes.empty());
  zip.FSpecArgs = {"readme.cry"};
  zip.Extract();
  EXPECT_EQ(zip.ExtractedCount(), 0);
  EXPECT_TRUE(zip.FSpecArgs.empty());
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, "Archive not found: C:\\arc\\none.zip");
}

// A name that no host file can carry (a "?" where the code page could not spell a folder,
// as in the current folder of a shell standing in such a folder) is a missing archive; only
// a drive that is not there is "not ready".
TEST_F(ArchiveTest, ANameThatNamesNoFileIsMissingButAMissingDriveIsNotReady) {
  // Neither name can be a host file, one for the question mark in a folder name and one for a
  // control byte; both list 0 without a box.
  for (const char* name : {"C:\\Загр?зки\\qzrinst.ilb", "qzrinst\x01.ilb"}) {
    zip.SetZipFileName(name);
    EXPECT_EQ(zip.GetCount(), 0);
    EXPECT_EQ(boxes.boxes, std::vector<win::MessageRecorder::Box>{}) << name;
  }
  // Naming the missing drive is enough to show the box, with no GetCount or Extract after it.
  zip.SetZipFileName("Q:\\qzrinst.ilb");
  EXPECT_EQ(
      boxes.boxes,
      (std::vector<win::MessageRecorder::Box>{{win::MsgId::ArchiveComponent, win::MsgKind::Plain,
                                               "Drive not ready: Q:\\qzrinst.ilb", ""}}));
}

TEST_F(ArchiveTest, AnUnattendedComponentFailsWithoutABox) {
  // Unattended suppresses the box that the bad archive shows otherwise; the count is still 0.
  zip.Unattended = true;
  WriteFile(driveC() / "arc" / "bad.zip", std::string(3000, 'x'));
  zip.SetZipFileName("C:\\arc\\bad.zip");
  EXPECT_EQ(ExtractNames({"readme.cry"}), 0);
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(ArchiveTest, ListReadsNamesSizesAndEncryption) {
  UseArchive({{"license.cry", std::string(1000, 'l'), Method::Deflate, Cipher::Aes256},
              {"readme.cry", "r", Method::Store, Cipher::None}},
             kPassword);
  ASSERT_EQ(zip.GetCount(), 2);
  EXPECT_EQ(zip.Entries()[0].FileName, "license.cry");
  EXPECT_EQ(zip.Entries()[0].UncompressedSize, 1000u);
  EXPECT_TRUE(zip.Entries()[0].Encrypted);
  EXPECT_EQ(zip.Entries()[1].FileName, "readme.cry");
  EXPECT_FALSE(zip.Entries()[1].Encrypted);

  // An empty file name lists nothing and shows no box.
  zip.SetZipFileName("");
  EXPECT_EQ(zip.GetCount(), 0);
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(ArchiveTest, TheBaseFolderBecomesTheCurrentFolder) {
  UseArchive({{"readme.cry", "r"}});
  ASSERT_EQ(ExtractNames({"readme.cry"}), 1);
  // After an extraction the current folder is the base folder, read back as a Windows path.
  EXPECT_EQ(win::GetCurrentDirectory(), "C:\\work");
}

TEST_F(ArchiveTest, AMissingBaseFolderIsReportedAndLeftAlone) {
  UseArchive({{"readme.cry", "r"}});
  // A base folder that does not exist gives one box and 0; it is not created and the current
  // folder does not move.
  zip.ExtrBaseDir = "C:\\nowhere";
  const std::string before = win::GetCurrentDirectory();
  EXPECT_EQ(ExtractNames({"readme.cry"}), 0);
  EXPECT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(win::GetCurrentDirectory(), before);
  EXPECT_FALSE(fs::exists(driveC() / "nowhere"));
}

// An event handler that runs while the library works (the interface is pumped) and starts
// another extraction gets 0 at once; the first one is not disturbed.
TEST_F(ArchiveTest, AnExtractBegunDuringAnotherReturnsAtOnceWithZero) {
  // a.cry is 300 KiB, so the outer extraction runs long enough for the queued call to run inside
  // it.
  UseArchive({{"a.cry", ziptest::NoiseBytes(300 * 1024, 4)}, {"b.cry", "b"}});
  bool ran = false;
  int innerCount = -1;
  bool innerWrote = true;
  // The queued call runs only when the event loop is served, which here happens inside the outer
  // Extract.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [&] {
        // The inner extraction asks for b.cry on the same component; it gets 0, and b.cry is not
        // written even after the outer run ends.
        zip.FSpecArgs = {"b.cry"};
        zip.Extract();
        innerCount = zip.ExtractedCount();
        innerWrote = fs::exists(work() / "b.cry");
        ran = true;
      },
      Qt::QueuedConnection);
  EXPECT_EQ(ExtractNames({"a.cry"}), 1);
  EXPECT_TRUE(ran);
  EXPECT_EQ(innerCount, 0);
  EXPECT_FALSE(innerWrote);
  EXPECT_EQ(Tree(work()), Names{"a.cry"});
  EXPECT_TRUE(boxes.boxes.empty());
}

}  // namespace
