// A hostile or damaged install archive, met through the real form: every case ends in the
// program's own message (after the archive component's box, where it has one), and nothing
// outside the working folder is written, changed or taken back wrongly.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>
#include <csignal>
#include <cstdint>
#include <functional>

#include "kit/envelope.h"
#include "protect/stored.h"
#include "tests/hostile/hostile_fixture.h"
#include "tests/support/wizard_driver.h"
#include "wizard/form.h"

namespace fs = std::filesystem;
using hostile::Boxes;
using hostile::HostileTest;
using testenv::Install;
using win::MsgId;
using ziptest::Cipher;
using ziptest::Member;
using ziptest::Method;

namespace {

std::uint32_t Read32(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) {
    value = (value << 8) | static_cast<unsigned char>(bytes.at(at + i));
  }
  return value;
}

std::uint16_t Read16(const std::string& bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes.at(at)) |
                                    (static_cast<unsigned char>(bytes.at(at + 1)) << 8));
}

void Write32(std::string& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    bytes.at(at + i) = static_cast<char>((value >> (8 * i)) & 0xFF);
  }
}

// Where one member lies in an archive's bytes, found through its central directory.
struct MemberSpan {
  std::size_t centralHeader = 0;
  std::size_t localHeader = 0;
  std::size_t data = 0;
  std::size_t compressedSize = 0;
};

MemberSpan FindMember(const std::string& bytes, const std::string& name) {
  const std::size_t end = bytes.rfind(std::string("PK\x05\x06", 4));
  EXPECT_NE(end, std::string::npos);
  std::size_t at = Read32(bytes, end + 16);
  for (std::uint16_t i = 0, count = Read16(bytes, end + 10); i < count; ++i) {
    EXPECT_EQ(Read32(bytes, at), 0x02014b50u);
    const std::uint16_t nameLength = Read16(bytes, at + 28);
    const std::size_t next = at + 46 + nameLength + Read16(bytes, at + 30) + Read16(bytes, at + 32);
    if (bytes.substr(at + 46, nameLength) == name) {
      MemberSpan span;
      span.centralHeader = at;
      span.localHeader = Read32(bytes, at + 42);
      span.compressedSize = Read32(bytes, at + 20);
      span.data = span.localHeader + 30 + Read16(bytes, span.localHeader + 26) +
                  Read16(bytes, span.localHeader + 28);
      return span;
    }
    at = next;
  }
  ADD_FAILURE() << name << " is not in the archive";
  return {};
}

// The archive of the product with one member's bytes changed.
std::string EditedArchive(const fs::path& scratch, std::vector<Member> members,
                          const std::function<void(std::string&)>& edit,
                          const std::string& password) {
  ziptest::MakeZip(scratch, members, password);
  std::string bytes = testenv::ReadFile(scratch);
  edit(bytes);
  return bytes;
}

// Every box but the last is the archive component's own; the last is the program's.
void ExpectComponentBoxesThen(const Boxes& boxes, MsgId last) {
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back().id, last);
  for (std::size_t i = 0; i + 1 < boxes.size(); ++i) {
    EXPECT_EQ(boxes[i].id, MsgId::ArchiveComponent) << boxes[i].text;
  }
}

void ExpectEarlyFailureState(const TForm1& form) {
  EXPECT_EQ(form.Step, 6);
  EXPECT_TRUE(form.Button2->isEnabled());
  EXPECT_TRUE(form.PB->isHidden());
  EXPECT_TRUE(form.L_I1->isHidden());
  EXPECT_TRUE(form.L_I2->isHidden());
  EXPECT_TRUE(form.isVisible());
}

// Closing the wizard empties the working folder: an extraction leaves nothing behind there.
void ExpectWorkingFolderEmptiedOnClose(TForm1& form, const fs::path& working) {
  form.Button2->click();
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(kit::FolderNames(working), std::vector<std::string>{});
}

struct Cut {
  const char* label;
  std::size_t (*length)(std::size_t size);
  friend void PrintTo(const Cut& cut, std::ostream* os) { *os << cut.label; }
};

class TruncatedArchive : public HostileTest, public ::testing::WithParamInterface<Cut> {};

TEST_P(TruncatedArchive, IsRefusedWithE03AndNothingChanges) {
  MakeDistribution(ProductMembers());
  const std::string whole = testenv::ReadFile(distribution() / "qzrinst.ilb");
  testenv::WriteFile(distribution() / "qzrinst.ilb",
                     whole.substr(0, GetParam().length(whole.size())));
  PlaceUserFiles(installed());
  const hostile::Files before = Outside();

  auto form = Install(hostile::kDestination);

  ExpectComponentBoxesThen(boxes.boxes, MsgId::ArchiveUnreadable);
  ExpectEarlyFailureState(*form);
  EXPECT_EQ(Outside(), before);
  ExpectWorkingFolderEmptiedOnClose(*form, workingFolder());
}

INSTANTIATE_TEST_SUITE_P(
    Hostile, TruncatedArchive,
    ::testing::Values(Cut{"Empty", [](std::size_t) -> std::size_t { return 0; }},
                      Cut{"SignatureOnly", [](std::size_t) -> std::size_t { return 4; }},
                      Cut{"FirstLocalHeader", [](std::size_t) -> std::size_t { return 30; }},
                      Cut{"Half", [](std::size_t size) { return size / 2; }},
                      Cut{"WithoutTheDirectory", [](std::size_t size) { return size * 9 / 10; }},
                      Cut{"WithoutTheEndRecord", [](std::size_t size) { return size - 22; }},
                      Cut{"EndRecordShortByOneByte", [](std::size_t size) { return size - 1; }}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(HostileTest, RandomBytesNamedAsTheArchiveAreRefusedWithE03) {
  MakeDistributionWithArchive(ziptest::NoiseBytes(64 * 1024, 20011229));
  PlaceUserFiles(installed());
  const hostile::Files before = Outside();

  auto form = Install(hostile::kDestination);

  ExpectComponentBoxesThen(boxes.boxes, MsgId::ArchiveUnreadable);
  // Start-up and the installation each listed it, and each said why it could not.
  EXPECT_EQ(boxes.boxes.size(), 3u);
  ExpectEarlyFailureState(*form);
  EXPECT_EQ(Outside(), before);
}

struct CipherCase {
  const char* label;
  Cipher cipher;
  friend void PrintTo(const CipherCase& c, std::ostream* os) { *os << c.label; }
};

const CipherCase kAes256{"Aes256", Cipher::Aes256};
const CipherCase kPkware{"Pkware", Cipher::Pkware};
const CipherCase kNoCipher{"NoCipher", Cipher::None};

class EncryptedArchive : public HostileTest, public ::testing::WithParamInterface<CipherCase> {};

TEST_P(EncryptedArchive, UnderAnotherPasswordFailsAtTheFirstPayloadAndTakesNothing) {
  const fs::path scratch = tmp_.path() / "foreign.zip";
  ziptest::MakeZip(scratch, ProductMembers(GetParam().cipher), "not the archive password");
  MakeDistributionWithArchive(testenv::ReadFile(scratch));
  PlaceUserFiles(installed());
  const hostile::Files before = Outside();

  auto form = Install(hostile::kDestination);

  ASSERT_EQ(boxes.boxes.size(), 3u);
  EXPECT_EQ(boxes.ids(), hostile::LateFailure({MsgId::ArchiveComponent, MsgId::MemberMissing}));
  EXPECT_EQ(form->PB->value(), 1);
  EXPECT_TRUE(form->Button2->isEnabled());
  EXPECT_EQ(Outside(), before);
  ExpectWorkingFolderEmptiedOnClose(*form, workingFolder());
}

TEST_F(HostileTest, AnotherAesPasswordIsNamedInTheComponentsBox) {
  const fs::path scratch = tmp_.path() / "foreign.zip";
  ziptest::MakeZip(scratch, ProductMembers(), "not the archive password");
  MakeDistributionWithArchive(testenv::ReadFile(scratch));
  Install(hostile::kDestination);
  ASSERT_FALSE(boxes.boxes.empty());
  EXPECT_EQ(boxes.boxes[0], hostile::Said(MsgId::ArchiveComponent,
                                          "Wrong password for the archive C:\\dist\\qzrinst.ilb"));
}

// Stored names that would lead a payload out of the working folder, towards the test's own
// folder, the drive root or the host's root.
struct ClimbingName {
  const char* label;
  const char* prefix;
  friend void PrintTo(const ClimbingName& c, std::ostream* os) { *os << c.label; }
};

class MembersWithClimbingNames : public HostileTest,
                                 public ::testing::WithParamInterface<ClimbingName> {};

TEST_P(MembersWithClimbingNames, AreNeverWrittenAndEndInE01) {
  std::vector<Member> members = ProductMembers();
  for (Member& member : members) {
    member.name = GetParam().prefix + member.name;
  }
  MakeDistribution(members);
  PlaceUserFiles(installed());
  const hostile::Files before = Outside();

  auto form = Install(hostile::kDestination);

  EXPECT_EQ(boxes.ids(), hostile::LateFailure({MsgId::MemberMissing}));
  EXPECT_EQ(Outside(), before);
  ExpectWorkingFolderEmptiedOnClose(*form, workingFolder());
}

INSTANTIATE_TEST_SUITE_P(
    Hostile, MembersWithClimbingNames,
    ::testing::Values(ClimbingName{"DotDotSlash", "../../../../../../"},
                      ClimbingName{"DotDotBackslash", "..\\..\\..\\..\\..\\..\\"},
                      ClimbingName{"HostRoot", "/"}, ClimbingName{"DriveRoot", "C:\\"},
                      ClimbingName{"DotDotInAFolder", "sub/../../../"}),
    [](const auto& info) { return std::string(info.param.label); });

// Beside the genuine members, climbing members of the same file names change nothing: the
// installation takes the genuine ones and no climbing member lands anywhere.
TEST_F(HostileTest, ClimbingMembersBesideTheGenuineOnesAreNotTaken) {
  std::vector<Member> members;
  for (const Member& genuine : ProductMembers()) {
    members.push_back(
        {"../../../../../../" + genuine.name, "climbed", Method::Deflate, Cipher::Aes256});
    members.push_back({"..\\..\\..\\" + genuine.name, "climbed", Method::Deflate, Cipher::Aes256});
    members.push_back(genuine);
  }
  MakeDistribution(members);

  auto form = Install(hostile::kDestination);

  EXPECT_EQ(boxes.ids(), (hostile::Ids{MsgId::Installed}));
  EXPECT_EQ(testenv::ReadFile(installed() / "readme.txt"),
            testenv::ReadFile(fs::path(QZR_PRODUCT_DIR) / "readme.txt"));
  for (const auto& [path, state] : hostile::Snapshot(tmp_.path())) {
    EXPECT_FALSE(path.ends_with(".cry")) << path;
    EXPECT_EQ(state.bytes.find("climbed"), std::string::npos) << path;
  }
}

// A deflated run of zeros whose headers state the size of a small payload: the extraction
// must stop where the stated size ends, not write what the data inflates to. The file-size
// limit makes a writer that does not stop fail differently (a write error), so the box tells
// which happened, and the test never writes more than the limit.
// Lowers the soft limit on the size of a file written, for the object's lifetime; a write past
// it fails (EFBIG) rather than ending the process.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    previousSignal_ = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &previous_);
    rlimit lowered = previous_;
    lowered.rlim_cur = std::min(bytes, previous_.rlim_max);
    EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &lowered), 0);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previousSignal_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit previous_{};
  void (*previousSignal_)(int) = SIG_DFL;
};

class InflatingMember : public HostileTest, public ::testing::WithParamInterface<CipherCase> {};

TEST_P(InflatingMember, StopsAtItsStatedSizeAndEndsInE01) {
  constexpr std::size_t kInflated = 16 << 20;
  constexpr rlim_t kFileSizeLimit = 4 << 20;
  std::vector<Member> members = ProductMembers(GetParam().cipher);
  const std::uint32_t stated = static_cast<std::uint32_t>(members[0].data.size());
  members[0].data = std::string(kInflated, '\0');
  const std::string archive = EditedArchive(
      tmp_.path() / "bomb.zip", members,
      [&](std::string& bytes) {
        const MemberSpan span = FindMember(bytes, "license.cry");
        ASSERT_LT(span.compressedSize, kInflated / 100);
        Write32(bytes, span.centralHeader + 24, stated);
        Write32(bytes, span.localHeader + 22, stated);
      },
      hostile::Plain(StoredArchivePassword));
  MakeDistributionWithArchive(archive);
  PlaceUserFiles(installed());
  const hostile::Files before = Outside();

  FileSizeLimit limit(kFileSizeLimit);
  auto form = Install(hostile::kDestination);

  EXPECT_EQ(boxes.ids(), hostile::LateFailure({MsgId::ArchiveComponent, MsgId::MemberMissing}));
  EXPECT_EQ(boxes.boxes[0],
            hostile::Said(MsgId::ArchiveComponent,
                          "A member of the archive C:\\dist\\qzrinst.ilb is damaged"));
  EXPECT_EQ(Outside(), before);
  ExpectWorkingFolderEmptiedOnClose(*form, workingFolder());
}

INSTANTIATE_TEST_SUITE_P(Hostile, InflatingMember, ::testing::Values(kAes256, kPkware, kNoCipher),
                         [](const auto& info) { return std::string(info.param.label); });

// The other lie: headers that state more than the data holds. libzip takes the data as it
// comes; the library holds it to the stated size.
TEST_F(HostileTest, AMemberShorterThanItsStatedSizeEndsInE01) {
  std::vector<Member> members = ProductMembers();
  const auto stated = static_cast<std::uint32_t>(members[0].data.size() + 4096);
  const std::string archive = EditedArchive(
      tmp_.path() / "short.zip", members,
      [&](std::string& bytes) {
        const MemberSpan span = FindMember(bytes, "license.cry");
        Write32(bytes, span.centralHeader + 24, stated);
        Write32(bytes, span.localHeader + 22, stated);
      },
      hostile::Plain(StoredArchivePassword));
  MakeDistributionWithArchive(archive);
  PlaceUserFiles(installed());
  const hostile::Files before = Outside();

  auto form = Install(hostile::kDestination);

  EXPECT_EQ(boxes.ids(), hostile::LateFailure({MsgId::ArchiveComponent, MsgId::MemberMissing}));
  EXPECT_EQ(boxes.boxes[0],
            hostile::Said(MsgId::ArchiveComponent,
                          "A member of the archive C:\\dist\\qzrinst.ilb is damaged"));
  EXPECT_EQ(Outside(), before);
}

// One byte of a member's enciphered data flipped: the member's check fails in the library,
// and what the earlier payloads installed is taken back.
TEST_P(EncryptedArchive, DamagedMemberDataIsTakenBackAfterE01) {
  const std::string archive = EditedArchive(
      tmp_.path() / "damaged.zip", ProductMembers(GetParam().cipher),
      [](std::string& bytes) {
        const MemberSpan span = FindMember(bytes, "qzr2t.cry");
        bytes.at(span.data + span.compressedSize / 2) ^= 0x55;
      },
      hostile::Plain(StoredArchivePassword));
  MakeDistributionWithArchive(archive);
  PlaceUserFiles(installed());
  const hostile::Files before = Outside();

  auto form = Install(hostile::kDestination);

  ASSERT_EQ(boxes.boxes.size(), 3u);
  EXPECT_EQ(boxes.ids(), hostile::LateFailure({MsgId::ArchiveComponent, MsgId::MemberMissing}));
  EXPECT_EQ(form->PB->value(), 8);
  EXPECT_EQ(Outside(), before);
  ExpectWorkingFolderEmptiedOnClose(*form, workingFolder());
}

INSTANTIATE_TEST_SUITE_P(Hostile, EncryptedArchive, ::testing::Values(kAes256, kPkware),
                         [](const auto& info) { return std::string(info.param.label); });

// Two members that one request matches are written one over the other, as the extraction
// writes them, and the payload installed is the later one, the one left on disk.
struct TwinMembers {
  const char* label;
  const char* laterName;  // as stored; a name of another length is renamed in the bytes
};

class TwinMember : public HostileTest, public ::testing::WithParamInterface<TwinMembers> {};

TEST_P(TwinMember, TheLaterOneIsInstalled) {
  std::vector<Member> members = ProductMembers();
  const std::string body = "the readme of the later member";
  const std::string laterName = GetParam().laterName;
  // The same name twice is no archive that libzip writes: the later member is added under a
  // name of the same length and renamed in the archive's bytes.
  const bool sameName = laterName == "readme.cry";
  members.push_back({sameName ? "readmf.cry" : laterName,
                     kit::Envelope(kit::Container(0, "readme.txt", kit::Md5Hex(body), body),
                                   hostile::PayloadPassPhrase())});
  MakeDistributionWithArchive(EditedArchive(
      tmp_.path() / "twins.zip", members,
      [sameName](std::string& bytes) {
        for (std::size_t at = 0;
             sameName && (at = bytes.find("readmf.cry", at)) != std::string::npos;) {
          bytes.replace(at, 10, "readme.cry");
        }
      },
      hostile::Plain(StoredArchivePassword)));

  Install(hostile::kDestination);

  EXPECT_EQ(boxes.ids(), (hostile::Ids{MsgId::Installed}));
  EXPECT_EQ(testenv::ReadFile(installed() / "readme.txt"), body);
}

INSTANTIATE_TEST_SUITE_P(Hostile, TwinMember,
                         ::testing::Values(TwinMembers{"SameName", "readme.cry"},
                                           TwinMembers{"NameInOtherCase", "README.CRY"}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
