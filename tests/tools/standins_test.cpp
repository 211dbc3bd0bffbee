// The product that the build lays out carries the stand-in programs it built: 64-bit Windows
// programs for the window subsystem, and an icon with images that Windows reads.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "tests/support/test_env.h"

namespace fs = std::filesystem;

namespace {

std::uint32_t Little(const std::string& bytes, std::size_t at, int size) {
  std::uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) {
    value = value << 8 | static_cast<unsigned char>(bytes.at(at + static_cast<std::size_t>(i)));
  }
  return value;
}

TEST(StandIns, TheProgramsAre64BitWindowsProgramsWithAWindow) {
  for (const char* name : {"qzr2t.exe", "qze.exe"}) {
    SCOPED_TRACE(name);
    const std::string bytes = testenv::ReadFile(fs::path(QZR_PRODUCT_DIR) / name);
    ASSERT_GE(bytes.size(), 0x40u);
    EXPECT_EQ(bytes.substr(0, 2), "MZ");
    const std::size_t pe = Little(bytes, 0x3c, 4);
    ASSERT_GE(bytes.size(), pe + 24 + 70);
    EXPECT_EQ(bytes.substr(pe, 4), std::string("PE\0\0", 4));
    EXPECT_EQ(Little(bytes, pe + 4, 2), 0x8664u);   // x86-64
    EXPECT_EQ(Little(bytes, pe + 24, 2), 0x20bu);   // PE32+
    EXPECT_EQ(Little(bytes, pe + 24 + 68, 2), 2u);  // the window subsystem
  }
}

TEST(StandIns, TheIconHoldsImagesWhereItsDirectorySays) {
  const std::string bytes = testenv::ReadFile(fs::path(QZR_PRODUCT_DIR) / "qzr2i.ico");
  ASSERT_GE(bytes.size(), 6u);
  EXPECT_EQ(Little(bytes, 0, 2), 0u);
  EXPECT_EQ(Little(bytes, 2, 2), 1u);  // an icon, not a cursor
  const std::uint32_t count = Little(bytes, 4, 2);
  ASSERT_GE(count, 1u);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t entry = 6 + 16 * i;
    ASSERT_GE(bytes.size(), entry + 16);
    const std::uint32_t width = Little(bytes, entry, 1);
    const std::uint32_t size = Little(bytes, entry + 8, 4);
    const std::uint32_t offset = Little(bytes, entry + 12, 4);
    ASSERT_LE(std::uint64_t{offset} + size, bytes.size()) << "image " << i;
    // A bitmap header of the entry's width and twice its height (image and mask).
    EXPECT_EQ(Little(bytes, offset, 4), 40u);
    EXPECT_EQ(Little(bytes, offset + 4, 4), width);
    EXPECT_EQ(Little(bytes, offset + 8, 4), 2 * width);
    EXPECT_EQ(Little(bytes, offset + 14, 2), Little(bytes, entry + 6, 2));  // bits a pixel
  }
}

}  // namespace
