// Payload files that are cut short, enciphered under another pass phrase, or that carry a name
// leading out of their folder. Each is the eighth payload ("qzr2t"), so the seven before it
// have been installed and must be taken back; each ends in the deciphering-failure message and
// the failure message, with every file outside the working folder as it was.
#include <gtest/gtest.h>

#include <QProgressBar>
#include <QPushButton>
#include <cstddef>

#include "kit/envelope.h"
#include "protect/stored.h"
#include "tests/hostile/hostile_fixture.h"
#include "tests/support/wizard_driver.h"

namespace fs = std::filesystem;
using hostile::HostileTest;
using testenv::Install;
using win::MsgId;

namespace {

constexpr char kBase[] = "qzr2t";
constexpr char kTarget[] = "qzr2t.exe";

class PayloadTest : public HostileTest {
 protected:
  // Installs with the eighth payload replaced by these bytes and checks what every case must
  // show: the two boxes, the page's state and nothing changed outside the working folder.
  void ExpectRefused(const std::string& payload) {
    std::vector<ziptest::Member> members = ProductMembers();
    members.at(7).data = payload;
    MakeDistribution(members);
    PlaceUserFiles(installed());
    const hostile::Files before = Outside();

    auto form = Install(hostile::kDestination);

    EXPECT_EQ(boxes.ids(), hostile::LateFailure({MsgId::UnpackFailed}));
    EXPECT_EQ(form->PB->value(), 8);
    EXPECT_TRUE(form->PB->isHidden());
    EXPECT_TRUE(form->Button2->isEnabled());
    EXPECT_EQ(Outside(), before);
    form->Button2->click();
    EXPECT_EQ(kit::FolderNames(workingFolder()), std::vector<std::string>{});
  }

  std::string Body() const { return testenv::ReadFile(fs::path(QZR_PRODUCT_DIR) / kTarget); }
  std::string GenuineContainer() const {
    return kit::Container(0, kTarget, kit::Md5Hex(Body()), Body());
  }
};

// Where a payload is cut, given the lengths of its container (n) and envelope (e). The
// envelope is salt (8), then blocks of 8 over key check (8), container (n), MAC (20), pad.
struct Cut {
  const char* label;
  std::size_t (*length)(std::size_t n, std::size_t e);
  friend void PrintTo(const Cut& cut, std::ostream* os) { *os << cut.label; }
};

class EnvelopeCut : public PayloadTest, public ::testing::WithParamInterface<Cut> {};

TEST_P(EnvelopeCut, IsRefusedAndTheRunTakenBack) {
  const std::string envelope = kit::Envelope(GenuineContainer(), hostile::PayloadPassPhrase());
  const std::size_t length = GetParam().length(GenuineContainer().size(), envelope.size());
  ASSERT_LT(length, envelope.size());
  ExpectRefused(envelope.substr(0, length));
}

INSTANTIATE_TEST_SUITE_P(
    Hostile, EnvelopeCut,
    ::testing::Values(
        Cut{"Empty", [](std::size_t, std::size_t) -> std::size_t { return 0; }},
        Cut{"InsideTheSalt", [](std::size_t, std::size_t) -> std::size_t { return 5; }},
        Cut{"SaltOnly", [](std::size_t, std::size_t) -> std::size_t { return 8; }},
        Cut{"InsideTheKeyCheck", [](std::size_t, std::size_t) -> std::size_t { return 12; }},
        Cut{"SaltAndKeyCheck", [](std::size_t, std::size_t) -> std::size_t { return 16; }},
        Cut{"FirstBlockOfTheContainer", [](std::size_t, std::size_t) -> std::size_t { return 24; }},
        Cut{"InsideTheContainer", [](std::size_t n, std::size_t) { return 16 + n / 2 + 3; }},
        Cut{"WholeBlocksOfTheContainer", [](std::size_t n, std::size_t) { return 16 + n / 8 * 8; }},
        Cut{"InsideTheMac", [](std::size_t n, std::size_t) { return 16 + n + 10; }},
        Cut{"LastBlockMissing", [](std::size_t, std::size_t e) { return e - 8; }},
        Cut{"LastByteMissing", [](std::size_t, std::size_t e) { return e - 1; }}),
    [](const auto& info) { return std::string(info.param.label); });

// The container cut at each boundary of its header and in its body, then enciphered whole: the
// envelope is sound, what it carries is not.
class ContainerCut : public PayloadTest, public ::testing::WithParamInterface<Cut> {};

TEST_P(ContainerCut, IsRefusedAndTheRunTakenBack) {
  const std::string container = GenuineContainer();
  const std::size_t length = GetParam().length(container.size(), 0);
  ASSERT_LT(length, container.size());
  ExpectRefused(kit::Envelope(container.substr(0, length), hostile::PayloadPassPhrase()));
}

// The header of the genuine container: 1 + 1 + 9 name bytes + 1 + 32 digest bytes.
constexpr std::size_t kNameAt = 2;
constexpr std::size_t kNameLength = sizeof kTarget - 1;
constexpr std::size_t kDigestAt = kNameAt + kNameLength + 1;
constexpr std::size_t kBodyAt = kDigestAt + 32;

INSTANTIATE_TEST_SUITE_P(
    Hostile, ContainerCut,
    ::testing::Values(
        Cut{"Empty", [](std::size_t, std::size_t) -> std::size_t { return 0; }},
        Cut{"FolderCodeOnly", [](std::size_t, std::size_t) -> std::size_t { return 1; }},
        Cut{"BeforeTheName", [](std::size_t, std::size_t) { return kNameAt; }},
        Cut{"InsideTheName", [](std::size_t, std::size_t) { return kNameAt + 4; }},
        Cut{"BeforeTheDigestLength", [](std::size_t, std::size_t) { return kDigestAt - 1; }},
        Cut{"BeforeTheDigest", [](std::size_t, std::size_t) { return kDigestAt; }},
        Cut{"InsideTheDigest", [](std::size_t, std::size_t) { return kDigestAt + 16; }},
        Cut{"BeforeTheBody", [](std::size_t, std::size_t) { return kBodyAt; }},
        Cut{"InsideTheBody", [](std::size_t n, std::size_t) { return (kBodyAt + n) / 2; }},
        Cut{"LastByteMissing", [](std::size_t n, std::size_t) { return n - 1; }}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(PayloadTest, RandomBytesAreRefused) {
  ExpectRefused(ziptest::NoiseBytes(4096, 5));
}

TEST_F(PayloadTest, UnderAnotherPassPhraseIsRefused) {
  ExpectRefused(kit::Envelope(GenuineContainer(), "not the payload pass phrase"));
}

// Names a payload may carry that would put its file outside the folder of its folder code,
// or name no file at all.
struct CarriedName {
  const char* label;
  int folderCode;
  std::string name;
  friend void PrintTo(const CarriedName& c, std::ostream* os) { *os << c.label; }
};

class CarriedNameOutsideItsFolder : public PayloadTest,
                                    public ::testing::WithParamInterface<CarriedName> {};

TEST_P(CarriedNameOutsideItsFolder, IsRefusedAndLandsNowhere) {
  const std::string body = Body();
  ExpectRefused(
      kit::Envelope(kit::Container(GetParam().folderCode, GetParam().name, kit::Md5Hex(body), body),
                    hostile::PayloadPassPhrase()));
}

INSTANTIATE_TEST_SUITE_P(
    Hostile, CarriedNameOutsideItsFolder,
    ::testing::Values(CarriedName{"ParentFolder", 0, "..\\qzr2t.exe"},
                      CarriedName{"ParentBySlash", 0, "../qzr2t.exe"},
                      CarriedName{"FarAbove", 0, "..\\..\\..\\..\\..\\..\\qzr2t.exe"},
                      CarriedName{"DriveRoot", 0, "C:\\qzr2t.exe"},
                      CarriedName{"DriveRelative", 0, "C:qzr2t.exe"},
                      CarriedName{"RootOfTheDrive", 0, "\\qzr2t.exe"},
                      CarriedName{"ManualParent", 3, "..\\..\\qzr2t.exe"},
                      CarriedName{"SystemParent", 2, "..\\qzr2t.exe"},
                      CarriedName{"DotDot", 0, ".."}, CarriedName{"Empty", 0, ""},
                      CarriedName{"ZeroByte", 0, std::string("qzr2t.exe\0..\\x", 15)}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
