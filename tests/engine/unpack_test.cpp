// UnpackFile on archives made by the product builder: a good payload, a member that is not
// there, a body altered after its digest was made, and a payload that is not ours.
#include <algorithm>

#include "kit/distribution.h"
#include "kit/listing.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/paths.h"
#include "protect/decrypt.h"
#include "protect/stored.h"
#include "tests/engine/engine_fixture.h"

namespace fs = std::filesystem;
using win::MsgId;

namespace {

class UnpackFileTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    fs::create_directories(dist());
    fs::copy_file(kit::ExtractionLibrary(), dist() / "UnzDll.dll");
    UseProgramIn(dist(), false);
    fs::create_directories(driveC() / "Dest");
  }

  fs::path dist() const { return driveC() / "dist"; }
  fs::path work() const { return tmp_.path() / "work"; }

  // A payload file made by the product builder that installs `body` as <baseName>.txt.
  fs::path MakePayload(const std::string& baseName, const std::string& body,
                       kit::PayloadSource source = {}) {
    fs::create_directories(work());
    source.in = work() / (baseName + ".body");
    source.name = baseName + ".txt";
    const fs::path out = work() / (baseName + ".cry");
    testenv::WriteFile(source.in, body);
    kit::MakePayload(kit::BuiltProduct(), source, out);
    return out;
  }

  void MakeArchive(const std::vector<fs::path>& payloads) {
    kit::MakeArchive(kit::BuiltProduct(), dist() / "qzrinst.ilb", payloads);
  }

  // The installation into C:\Dest as it stands before its first payload: the working folder
  // made and the archive opened.
  engine::Installation Ready() {
    engine::Installation installation = Open().MakeInstallation(view, "C:\\Dest");
    win::CreateDirectory(TempFolder());
    EXPECT_TRUE(installation.OpenArchive());
    view.Clear();
    return installation;
  }
  const std::string& TempFolder() const { return session->folders().TempFolder; }

  static std::string UnpackFailureMessage() { return DecryptText(StoredUnpackFailureMessage); }
};

TEST_F(UnpackFileTest, GoodPayloadInstallsItsFile) {
  MakeArchive({MakePayload("readme", "Read me first.\r\n"), MakePayload("other", "x")});
  engine::Installation installation = Ready();
  // Left by an earlier, interrupted run: the extraction replaces it.
  testenv::WriteFile(Host(TempFolder() + "readme.cry"), "stale");

  EXPECT_TRUE(installation.UnpackFile("readme"));
  EXPECT_EQ(view.steps, std::vector<std::string>{"readme.txt"});
  // The payload's progress came to the size of its member.
  EXPECT_EQ(view.lastTotal, fs::file_size(work() / "readme.cry"));
  EXPECT_EQ(view.lastDone, view.lastTotal);
  EXPECT_TRUE(view.boxes.empty());
  EXPECT_EQ(testenv::ReadFile(driveC() / "Dest" / "readme.txt"), "Read me first.\r\n");
  EXPECT_FALSE(win::FileExists(TempFolder() + "readme.cry"));
  EXPECT_FALSE(win::FileExists("C:\\Dest\\xxx.tmp"));

  // A base name that the product does not know steps under its own name.
  EXPECT_TRUE(installation.UnpackFile("other"));
  EXPECT_EQ(view.steps, (std::vector<std::string>{"readme.txt", "other"}));
}

TEST_F(UnpackFileTest, MissingMemberShowsE01Once) {
  MakeArchive({MakePayload("readme", "Read me first.\r\n")});
  engine::Installation installation = Ready();

  EXPECT_FALSE(installation.UnpackFile("qzr2t"));
  EXPECT_EQ(view.steps, std::vector<std::string>{"qzr2.exe"});
  const testenv::Ids ids = view.ids();
  ASSERT_FALSE(ids.empty());
  EXPECT_EQ(std::count(ids.begin(), ids.end(), MsgId::MemberMissing), 1);
  EXPECT_EQ(ids.back(), MsgId::MemberMissing);
  EXPECT_FALSE(fs::exists(driveC() / "Dest" / "qzr2t.txt"));
}

// A body that does not match its digest is reported and never takes its name; nothing of it
// stays, not even under a temporary name.
TEST_F(UnpackFileTest, AlteredBodyIsReportedAndNotPlaced) {
  // The digest of the original body, carried with another one.
  fs::create_directories(work());
  testenv::WriteFile(work() / "original", "The original release notes.");
  std::string output;
  ASSERT_EQ(testenv::Run({"md5sum", (work() / "original").string()}, &output), 0);
  const std::string digest = output.substr(0, 32);
  kit::PayloadSource altered;
  altered.digest = digest;
  MakeArchive({MakePayload("release", "The altered release notes!!", altered)});
  engine::Installation installation = Ready();

  EXPECT_FALSE(installation.UnpackFile("release"));
  EXPECT_EQ(view.steps.size(), 1u);
  ASSERT_EQ(view.ids(), (testenv::Ids{MsgId::UnpackFailed}));
  EXPECT_EQ(view.boxes[0].text, UnpackFailureMessage());
  EXPECT_TRUE(kit::FolderNames(driveC() / "Dest").empty());
  EXPECT_FALSE(win::FileExists(TempFolder() + "release.cry"));
}

TEST_F(UnpackFileTest, ForeignPayloadIsReportedAndInstallsNothing) {
  kit::PayloadSource foreign;
  foreign.passPhrase = "somebody else";
  MakeArchive({MakePayload("readme", "Read me first.\r\n", foreign)});
  engine::Installation installation = Ready();

  EXPECT_FALSE(installation.UnpackFile("readme"));
  EXPECT_EQ(view.ids(), (testenv::Ids{MsgId::UnpackFailed}));
  EXPECT_FALSE(fs::exists(driveC() / "Dest" / "readme.txt"));
  EXPECT_FALSE(win::FileExists("C:\\Dest\\xxx.tmp"));
}

}  // namespace

// The payload is deciphered while its member is still coming out of the archive, but a member
// that fails at its end (its authentication code or its data damaged) installs nothing and is
// reported as a member not extracted, also when its envelope deciphered sound.
struct DamageCase {
  const char* label;
  long fromDataEnd;  // the byte flipped, counted back from the end of the member's data
};

class UnpackDamagedMember : public UnpackFileTest,
                            public ::testing::WithParamInterface<DamageCase> {};

TEST_P(UnpackDamagedMember, ShowsE01AloneAndInstallsNothing) {
  MakeArchive({MakePayload("readme", std::string(3 * 1024 * 1024, 'r'))});
  // One member, so its data ends where the central directory begins.
  const fs::path archive = dist() / "qzrinst.ilb";
  std::string bytes = testenv::ReadFile(archive);
  ASSERT_GT(bytes.size(), 22u);
  const std::string_view end(bytes.data() + bytes.size() - 22, 22);
  ASSERT_EQ(end.substr(0, 4), std::string_view("PK\x05\x06", 4));
  const auto directory = static_cast<std::size_t>(
      static_cast<unsigned char>(end[16]) | static_cast<unsigned char>(end[17]) << 8 |
      static_cast<unsigned char>(end[18]) << 16 | static_cast<unsigned char>(end[19]) << 24);
  bytes[directory - static_cast<std::size_t>(GetParam().fromDataEnd)] ^= 0x20;
  testenv::WriteFile(archive, bytes);
  engine::Installation installation = Ready();

  EXPECT_FALSE(installation.UnpackFile("readme"));
  const testenv::Ids ids = view.ids();
  ASSERT_FALSE(ids.empty());
  EXPECT_EQ(ids.back(), MsgId::MemberMissing);
  EXPECT_EQ(std::count(ids.begin(), ids.end(), MsgId::UnpackFailed), 0);
  EXPECT_TRUE(fs::is_empty(driveC() / "Dest"));
  EXPECT_FALSE(win::FileExists(TempFolder() + "readme.cry"));
}

INSTANTIATE_TEST_SUITE_P(Unpack, UnpackDamagedMember,
                         ::testing::Values(DamageCase{"AuthenticationCode", 1},
                                           DamageCase{"Data", 1024 * 1024}),
                         [](const auto& info) { return std::string(info.param.label); });
