// The icon reader on programs and icon files made in memory, whole and damaged.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "desktop/images/icon_reader.h"
#include "tests/desktop/pe_maker.h"
#include "tests/support/test_env.h"

namespace fs = std::filesystem;
using testdesktop::IconPicture;
using testdesktop::ResourceIcon;

namespace {

// A 16-pixel bitmap, a 48-pixel PNG and a 32-pixel bitmap, so the tests cover both image
// encodings.
const IconPicture kRed16{16, QColor(255, 0, 0), false};
const IconPicture kBlue48{48, QColor(0, 0, 255), true};
const IconPicture kGreen32{32, QColor(0, 128, 0), false};

struct Seen {
  int size;
  QRgb centre;
  bool operator==(const Seen&) const = default;
};

// Reduces each image to its width and its centre pixel, with alpha forced to 0xFF so that
// comparing against the always opaque qRgb ignores whatever alpha was decoded; each image must
// also be square.
std::vector<Seen> Describe(const std::vector<QImage>& images) {
  std::vector<Seen> seen;
  for (const QImage& image : images) {
    EXPECT_EQ(image.width(), image.height());
    seen.push_back(
        {image.width(), image.pixel(image.width() / 2, image.height() / 2) | 0xFF000000u});
  }
  return seen;
}

class IconReaderTest : public ::testing::Test {
 protected:
  fs::path Write(const std::string& bytes) {
    const fs::path file = tmp_.path() / "file.exe";
    testenv::WriteFile(file, bytes);
    return file;
  }

  testenv::TempDir tmp_;
};

TEST_F(IconReaderTest, ReadsTheImagesOfTheIconGroupAtTheIndex) {
  const std::vector<std::vector<ResourceIcon>> groups = {{{1, kRed16}, {2, kBlue48}},
                                                         {{7, kGreen32}}};
  // Both the 64-bit and the 32-bit optional header layouts, which put the data directories at
  // different offsets.
  for (const bool pe32plus : {true, false}) {
    const fs::path program = Write(testdesktop::MakeProgram(groups, pe32plus));
    EXPECT_EQ(Describe(desktop::ReadIcon(program, 0)),
              (std::vector<Seen>{{16, qRgb(255, 0, 0)}, {48, qRgb(0, 0, 255)}}))
        << pe32plus;
    EXPECT_EQ(Describe(desktop::ReadIcon(program, 1)), (std::vector<Seen>{{32, qRgb(0, 128, 0)}}));
    // An index one past the last group, and a negative index, give no images rather than some
    // other group's images.
    EXPECT_TRUE(desktop::ReadIcon(program, 2).empty());
    EXPECT_TRUE(desktop::ReadIcon(program, -1).empty());
  }
}

TEST_F(IconReaderTest, ReadsAnIconFile) {
  const fs::path file = Write(testdesktop::MakeIconFile({kGreen32, kBlue48}));
  EXPECT_EQ(Describe(desktop::ReadIcon(file, 0)),
            (std::vector<Seen>{{32, qRgb(0, 128, 0)}, {48, qRgb(0, 0, 255)}}));
  // An icon file counts as a single icon, so index 1 already lies past it.
  EXPECT_TRUE(desktop::ReadIcon(file, 1).empty());
}

TEST_F(IconReaderTest, FilesWithoutAnIconGiveNone) {
  // Empty bytes, plain text, a bare MZ signature, a program with an empty resource tree and 5000
  // zero bytes: none of these holds an icon.
  const std::vector<std::string> files = {
      "",
      "Stand-in for the help file.\r\n",
      "MZ",
      testdesktop::MakeProgram({}),
      std::string(5000, '\0'),
  };
  for (const std::string& bytes : files) {
    EXPECT_TRUE(desktop::ReadIcon(Write(bytes), 0).empty()) << bytes.size();
  }
  EXPECT_TRUE(desktop::ReadIcon(tmp_.path() / "missing.exe", 0).empty());
  EXPECT_TRUE(desktop::ReadIcon(tmp_.path(), 0).empty());
  // Opening a FIFO for reading blocks until a writer appears, so this case also checks that the
  // reader does not wait on one.
  ASSERT_EQ(mkfifo((tmp_.path() / "pipe.exe").c_str(), 0600), 0);
  EXPECT_TRUE(desktop::ReadIcon(tmp_.path() / "pipe.exe", 0).empty());
}

// One structure damaged at a time: each leaves no icon, or only the images still whole.
TEST_F(IconReaderTest, DamagedStructuresGiveNoIconAndNoCrash) {
  const std::string whole = testdesktop::MakeProgram({{{1, kRed16}, {2, kBlue48}}});
  const auto put32 = [](std::string bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
      bytes[at + i] = static_cast<char>(value >> (8 * i) & 0xFF);
    }
    return bytes;
  };
  // Offsets of a 64-bit program as MakeProgram lays it out: the optional header follows the 4-byte
  // signature and the 20-byte file header, and the section header follows the 240-byte optional
  // header.
  const std::size_t pe = testdesktop::kPeHeader;
  const std::size_t optional = pe + 24;
  const std::size_t section = optional + 240;
  const std::size_t rsrc = testdesktop::kResourceSection;
  // Each case writes four bytes, little-endian. The last one writes 0xFFFF8664 at pe + 4, which
  // keeps the machine field at 0x8664 and sets the 16-bit section count beside it to 0xFFFF.
  // Writing 0x80000000 points at a subdirectory at offset 0, which is the root itself.
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"PE header beyond the file", put32(whole, 0x3C, 0xFFFFFFF0u)},
      {"no PE signature", put32(whole, pe, 0x12345678)},
      {"unknown optional header", put32(whole, optional, 0x1234)},
      {"no resource directory", put32(whole, optional + 108, 2)},
      {"resources outside every section", put32(whole, optional + 112 + 16, 0x900000)},
      {"section data beyond the file", put32(whole, section + 20, 0x7FFFFFF0u)},
      {"section shorter than its tree", put32(whole, section + 16, 0x40)},
      {"a huge count of types", put32(whole, rsrc + 12, 0xFFFFFFFFu)},
      {"type level points at itself", put32(whole, rsrc + 28, 0x80000000u)},
      {"group leaf is a directory", put32(whole, rsrc + 32 + 16 + 2 * 8 + 16 + 4, 0x80000000u)},
      {"the sections count overflows", put32(whole, pe + 4, 0xFFFF8664u)},
  };
  for (const auto& c : cases) {
    const auto images = desktop::ReadIcon(Write(c.bytes), 0);
    for (const QImage& image : images) {
      EXPECT_FALSE(image.isNull()) << c.what;
    }
    // The whole program yields two images at index 0, so any count below two means the damage was
    // caught.
    EXPECT_LT(images.size(), 2u) << c.what;
  }
}

TEST_F(IconReaderTest, CutOrScrambledFilesNeverCrashTheReader) {
  const std::string whole =
      testdesktop::MakeProgram({{{1, kRed16}, {2, kBlue48}}, {{3, kGreen32}}});
  const fs::path file = Write(whole);
  std::size_t complete = 0;
  // The first cut drops one byte. After that, each length is rounded down to a multiple of three
  // and one more byte is dropped, so a 100-byte file is tried at 99, 98, 95, 92 and so on, down to
  // 2.
  for (std::size_t length = whole.size(); length-- > 0; length -= length % 3) {
    fs::resize_file(file, length);
    const auto images = desktop::ReadIcon(file, 0);
    complete += images.size() == 2;
  }
  // Only a cut inside the second group's data leaves the first group whole.
  EXPECT_LT(complete, whole.size() / 12);

  // A fixed seed gives the same scrambled bytes on every run. Only the headers and the first 0x200
  // bytes of the tree change, one to four bytes per round, and index 2 lies past both groups.
  std::mt19937 random(20240611);
  const std::size_t structures = testdesktop::kResourceSection + 0x200;
  for (int round = 0; round < 1000; ++round) {
    std::string bytes = whole;
    for (int flips = 1 + round % 4; flips > 0; --flips) {
      bytes[random() % structures] = static_cast<char>(random());
    }
    testenv::WriteFile(file, bytes);
    for (const QImage& image : desktop::ReadIcon(file, round % 3)) {
      EXPECT_FALSE(image.isNull());
    }
  }
}

}  // namespace
