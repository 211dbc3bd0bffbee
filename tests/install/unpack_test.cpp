// UnpackFile on archives made by the product builder: a good payload, a member that is not
// there, a body altered after its digest was made, and a payload that is not ours.
#include <QProgressBar>

#include "kit/distribution.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "protect/decrypt.h"
#include "protect/stored.h"
#include "tests/support/test_env.h"
#include "wizard/form.h"
#include "wizard/widgets.h"

namespace fs = std::filesystem;

namespace {

class UnpackFileTest : public testenv::PrefixTest {
 protected:
  void SetUp() override {
    PrefixTest::SetUp();
    fs::create_directories(dist());
    fs::copy_file(kit::ExtractionLibrary(), dist() / "UnzDll.dll");
    win::SetModulePath(dist() / "setup.exe");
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

  // The form as the installation leaves it before its first payload.
  std::unique_ptr<TForm1> ReadyForm() {
    auto form = std::make_unique<TForm1>();
    form->FormCreate();
    form->DPath->SetText("C:\\Dest");
    win::CreateDirectory(win::GetTempPath() + "qzrinst");
    form->Zip.Password = DecryptText(StoredArchivePassword);
    form->Zip.TempDir = form->TempFolder;
    form->Zip.ExtrBaseDir = form->TempFolder;
    form->Zip.ExtrOptions.insert(zip::TExtrOpt::ExtrOverWrite);
    form->Zip.List();
    form->PB->setMaximum(14);
    form->PB->setValue(0);
    return form;
  }

  static std::string UnpackFailureMessage() { return DecryptText(StoredUnpackFailureMessage); }
};

TEST_F(UnpackFileTest, GoodPayloadInstallsItsFile) {
  MakeArchive({MakePayload("readme", "Read me first.\r\n"), MakePayload("other", "x")});
  auto form = ReadyForm();
  // Left by an earlier, interrupted run: the extraction replaces it.
  testenv::WriteFile(*win::ToHost(form->TempFolder + "readme.cry"), "stale");
  win::ScopedMessageRecorder boxes;

  EXPECT_TRUE(form->UnpackFile("readme"));
  EXPECT_EQ(form->PB->value(), 1);
  EXPECT_EQ(boxes.boxes.size(), 0u);
  EXPECT_EQ(testenv::ReadFile(driveC() / "Dest" / "readme.txt"), "Read me first.\r\n");
  EXPECT_FALSE(win::FileExists(form->TempFolder + "readme.cry"));
  EXPECT_FALSE(win::FileExists("C:\\Dest\\xxx.tmp"));

  EXPECT_TRUE(form->UnpackFile("other"));
  EXPECT_EQ(form->PB->value(), 2);
}

TEST_F(UnpackFileTest, MissingMemberShowsE01Once) {
  MakeArchive({MakePayload("readme", "Read me first.\r\n")});
  auto form = ReadyForm();
  win::ScopedMessageRecorder boxes;

  EXPECT_FALSE(form->UnpackFile("qzr2t"));
  EXPECT_EQ(form->PB->value(), 1);
  const win::MessageRecorder::Box e01{win::MsgKind::Error, "INTERNAL ERROR E01"};
  ASSERT_FALSE(boxes.boxes.empty());
  EXPECT_EQ(std::count(boxes.boxes.begin(), boxes.boxes.end(), e01), 1);
  EXPECT_EQ(boxes.boxes.back(), e01);
  EXPECT_FALSE(fs::exists(driveC() / "Dest" / "qzr2t.txt"));
}

TEST_F(UnpackFileTest, AlteredBodyIsWrittenAndReported) {
  // The digest of the original body, carried with another one.
  fs::create_directories(work());
  testenv::WriteFile(work() / "original", "The original release notes.");
  std::string output;
  ASSERT_EQ(testenv::Run({"md5sum", (work() / "original").string()}, &output), 0);
  const std::string digest = output.substr(0, 32);
  kit::PayloadSource altered;
  altered.digest = digest;
  MakeArchive({MakePayload("release", "The altered release notes!!", altered)});
  auto form = ReadyForm();
  win::ScopedMessageRecorder boxes;

  EXPECT_FALSE(form->UnpackFile("release"));
  EXPECT_EQ(form->PB->value(), 1);
  EXPECT_EQ(
      boxes.boxes,
      (std::vector<win::MessageRecorder::Box>{{win::MsgKind::Error, UnpackFailureMessage()}}));
  EXPECT_EQ(testenv::ReadFile(driveC() / "Dest" / "release.txt"), "The altered release notes!!");
  EXPECT_FALSE(win::FileExists(form->TempFolder + "release.cry"));
  EXPECT_FALSE(win::FileExists("C:\\Dest\\xxx.tmp"));
}

TEST_F(UnpackFileTest, ForeignPayloadIsReportedAndInstallsNothing) {
  kit::PayloadSource foreign;
  foreign.passPhrase = "somebody else";
  MakeArchive({MakePayload("readme", "Read me first.\r\n", foreign)});
  auto form = ReadyForm();
  win::ScopedMessageRecorder boxes;

  EXPECT_FALSE(form->UnpackFile("readme"));
  EXPECT_EQ(
      boxes.boxes,
      (std::vector<win::MessageRecorder::Box>{{win::MsgKind::Error, UnpackFailureMessage()}}));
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
  auto form = ReadyForm();
  win::ScopedMessageRecorder boxes;

  EXPECT_FALSE(form->UnpackFile("readme"));
  ASSERT_FALSE(boxes.boxes.empty());
  EXPECT_EQ(boxes.boxes.back(),
            (win::MessageRecorder::Box{win::MsgKind::Error, "INTERNAL ERROR E01"}));
  for (const auto& box : boxes.boxes) {
    EXPECT_NE(box.text, UnpackFailureMessage());
  }
  EXPECT_TRUE(fs::is_empty(driveC() / "Dest"));
  EXPECT_FALSE(win::FileExists(form->TempFolder + "readme.cry"));
}

INSTANTIATE_TEST_SUITE_P(Unpack, UnpackDamagedMember,
                         ::testing::Values(DamageCase{"AuthenticationCode", 1},
                                           DamageCase{"Data", 1024 * 1024}),
                         [](const auto& info) { return std::string(info.param.label); });
