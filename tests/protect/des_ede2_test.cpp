// The bit-sliced DES-EDE2 CBC decipherer, every variant that this processor runs, against
// published known answers and against Crypto++'s CBC_Mode<DES_EDE2>::Decryption over random
// keys, lengths, buffer alignments and calls that split the chain; and the choice of variant.
#include "protect/des_ede2.h"

#include <crypto++/des.h>
#include <crypto++/modes.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace des {

// Variants by name in the test's messages.
void PrintTo(Variant variant, std::ostream* out) {
  *out << VariantName(variant);
}

}  // namespace des

namespace {

using Bytes = std::vector<std::uint8_t>;
using des::Ede2CbcDecryption;
using des::Variant;

constexpr std::size_t kBlock = 8;

Bytes FromHex(const std::string& hex) {
  Bytes bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

std::string ToHex(const std::uint8_t* data, std::size_t size) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (std::size_t i = 0; i < size; ++i) {
    hex += kDigits[data[i] >> 4];
    hex += kDigits[data[i] & 15];
  }
  return hex;
}

// Every variant that the processor runs: a test runs its cases for each.
class DesEde2 : public testing::TestWithParam<Variant> {};

std::string VariantTestName(const testing::TestParamInfo<Variant>& info) {
  return std::string(des::VariantName(info.param));
}

INSTANTIATE_TEST_SUITE_P(Variants, DesEde2, testing::ValuesIn(des::SupportedVariants()),
                         VariantTestName);

struct KnownAnswer {
  const char* key;  // K1 then K2
  const char* plain;
  const char* cipher;
};

// A two-key vector; then single DES, which is DES-EDE2 with K1 = K2: the NIST SP 800-20
// (TMOVS) known answers for the substitution tables (all 19), for variable plain text and
// variable keys, and one of its permutation tests; and the FIPS 81 example block.
const KnownAnswer kKnownAnswers[] = {
    {"0123456789abcdeffedcba9876543210", "0123456789abcde7", "7f1d0a77826b8aff"},
    {"0123456789abcdef0123456789abcdef", "4e6f772069732074", "3fa40e8a984d4815"},
    {"7ca110454a1a6e577ca110454a1a6e57", "01a1d6d039776742", "690f5b0d9a26939b"},
    {"0131d9619dc1376e0131d9619dc1376e", "5cd54ca83def57da", "7a389d10354bd271"},
    {"07a1133e4a0b268607a1133e4a0b2686", "0248d43806f67172", "868ebb51cab4599a"},
    {"3849674c2602319e3849674c2602319e", "51454b582ddf440a", "7178876e01f19b2a"},
    {"04b915ba43feb5b604b915ba43feb5b6", "42fd443059577fa2", "af37fb421f8c4095"},
    {"0113b970fd34f2ce0113b970fd34f2ce", "059b5e0851cf143a", "86a560f10ec6d85b"},
    {"0170f175468fb5e60170f175468fb5e6", "0756d8e0774761d2", "0cd3da020021dc09"},
    {"43297fad38e373fe43297fad38e373fe", "762514b829bf486a", "ea676b2cb7db2b7a"},
    {"07a7137045da2a1607a7137045da2a16", "3bdd119049372802", "dfd64a815caf1a0f"},
    {"04689104c2fd3b2f04689104c2fd3b2f", "26955f6835af609a", "5c513c9c4886c088"},
    {"37d06bb516cb754637d06bb516cb7546", "164d5e404f275232", "0a2aeeae3ff4ab77"},
    {"1f08260d1ac2465e1f08260d1ac2465e", "6b056e18759f5cca", "ef1bf03e5dfa575a"},
    {"584023641aba6176584023641aba6176", "004bd6ef09176062", "88bf0db6d70dee56"},
    {"025816164629b007025816164629b007", "480d39006ee762f2", "a1f9915541020b56"},
    {"49793ebc79b3258f49793ebc79b3258f", "437540c8698f3cfa", "6fbf1cafcffd0556"},
    {"4fb05e1515ab73a74fb05e1515ab73a7", "072d43a077075292", "2f22e49bab7ca1ac"},
    {"49e95d6d4ca229bf49e95d6d4ca229bf", "02fe55778117f12a", "5a6b612cc26cce4a"},
    {"018310dc409b26d6018310dc409b26d6", "1d9d5c5018f728c2", "5f4c038ed12b2e41"},
    {"1c587f1c13924fef1c587f1c13924fef", "305532286d6f295a", "63fac0d034d9f793"},
    {"01010101010101010101010101010101", "8000000000000000", "95f8a5e5dd31d900"},
    {"01010101010101010101010101010101", "4000000000000000", "dd7f121ca5015619"},
    {"01010101010101010101010101010101", "2000000000000000", "2e8653104f3834ea"},
    {"01010101010101010101010101010101", "0000000000000001", "166b40b44aba4bd6"},
    {"80010101010101018001010101010101", "0000000000000000", "95a8d72813daa94d"},
    {"40010101010101014001010101010101", "0000000000000000", "0eec1487dd8c26d5"},
    {"20010101010101012001010101010101", "0000000000000000", "7ad16ffb79c45926"},
    {"10469134899801311046913489980131", "0000000000000000", "88d55e54f54c97b4"},
};

TEST_P(DesEde2, KnownAnswersInEveryBlockOfABatch) {
  // The ciphertext block in each of 1100 blocks, more than two batches of the widest variant:
  // under a zero IV the first deciphers to the plain text, each later one to the plain text
  // XORed with the ciphertext block before it.
  constexpr std::size_t kBlocks = 1100;
  for (const KnownAnswer& answer : kKnownAnswers) {
    SCOPED_TRACE(std::string("key ") + answer.key + ", ciphertext " + answer.cipher);
    const Bytes key = FromHex(answer.key);
    const Bytes plain = FromHex(answer.plain);
    const Bytes cipher = FromHex(answer.cipher);
    Bytes buffer;
    for (std::size_t i = 0; i < kBlocks; ++i) {
      buffer.insert(buffer.end(), cipher.begin(), cipher.end());
    }
    const Ede2CbcDecryption decryption(key.data(), GetParam());
    ASSERT_EQ(decryption.variant(), GetParam());
    std::uint8_t chain[kBlock] = {};
    decryption.Decipher(chain, buffer.data(), buffer.data(), kBlocks);
    EXPECT_EQ(ToHex(buffer.data(), kBlock), answer.plain);
    Bytes chained(kBlock);
    for (std::size_t i = 0; i < kBlock; ++i) {
      chained[i] = plain[i] ^ cipher[i];
    }
    std::size_t wrong = 0;
    for (std::size_t b = 1; b < kBlocks; ++b) {
      wrong += std::equal(chained.begin(), chained.end(), buffer.begin() + b * kBlock) ? 0 : 1;
    }
    EXPECT_EQ(wrong, 0u) << "blocks after the first that are not the chained plain text";
    EXPECT_EQ(ToHex(chain, kBlock), answer.cipher) << "the chain goes on from the last block";
  }
}

// What Crypto++ makes of the same ciphertext.
Bytes CryptoPPDecipher(const Bytes& key, const std::uint8_t* iv, const std::uint8_t* cipher,
                       std::size_t size) {
  CryptoPP::CBC_Mode<CryptoPP::DES_EDE2>::Decryption decryption(key.data(), key.size(), iv);
  Bytes plain(size);
  decryption.ProcessData(plain.data(), cipher, size);
  return plain;
}

TEST_P(DesEde2, AnswersAsCryptoPPForRandomKeysLengthsAlignmentsAndSplitChains) {
  std::mt19937_64 random(0x5eed0000u + static_cast<unsigned>(GetParam()));
  auto randomBytes = [&](std::size_t n) {
    Bytes bytes(n);
    for (auto& b : bytes) {
      b = static_cast<std::uint8_t>(random());
    }
    return bytes;
  };
  // Lengths on, before and after the batch sizes of every variant (64, 256, 512 blocks) and
  // their multiples, and random ones.
  std::vector<std::size_t> lengths{0,   1,   2,   7,   63,   64,   65,   255,  256,
                                   257, 511, 512, 513, 1023, 1024, 1025, 1537, 4100};
  for (int i = 0; i < 12; ++i) {
    lengths.push_back(random() % 2000);
  }
  int round = 0;
  for (const std::size_t blocks : lengths) {
    for (const bool inPlace : {false, true}) {
      ++round;
      const std::size_t inOffset = random() % 64;
      const std::size_t outOffset = inPlace ? inOffset : random() % 64;
      // Where the work is split in two calls, 0 for one call.
      const std::size_t split = blocks == 0 ? 0 : random() % (blocks + 1);
      SCOPED_TRACE(std::to_string(blocks) + " blocks, " + (inPlace ? "in place" : "apart") +
                   ", input at +" + std::to_string(inOffset) + ", output at +" +
                   std::to_string(outOffset) + ", split after " + std::to_string(split));
      const Bytes key = randomBytes(Ede2CbcDecryption::kKeyBytes);
      const Bytes iv = randomBytes(kBlock);
      const Bytes cipher = randomBytes(blocks * kBlock);
      const Bytes expected = CryptoPPDecipher(key, iv.data(), cipher.data(), cipher.size());

      Bytes inBuffer(cipher.size() + 64);
      Bytes outBuffer(cipher.size() + 64 + kBlock, 0xA5);
      std::uint8_t* in = inBuffer.data() + inOffset;
      std::copy(cipher.begin(), cipher.end(), in);
      std::uint8_t* out = inPlace ? in : outBuffer.data() + outOffset;
      const Ede2CbcDecryption decryption(key.data(), GetParam());
      std::uint8_t chain[kBlock];
      std::copy(iv.begin(), iv.end(), chain);
      decryption.Decipher(chain, in, out, split);
      decryption.Decipher(chain, in + split * kBlock, out + split * kBlock, blocks - split);

      EXPECT_TRUE(std::equal(expected.begin(), expected.end(), out)) << "plain text differs";
      const std::uint8_t* last = blocks == 0 ? iv.data() : cipher.data() + (blocks - 1) * kBlock;
      EXPECT_EQ(ToHex(chain, kBlock), ToHex(last, kBlock)) << "the chain is not the last block";
      if (!inPlace) {
        EXPECT_TRUE(std::equal(cipher.begin(), cipher.end(), in)) << "the input was changed";
        EXPECT_EQ(out[blocks * kBlock], 0xA5) << "written past the end";
      }
    }
  }
}

TEST(DesEde2Choice, QzrDesForcesASupportedVariantAndOtherwiseTheFastestIsChosen) {
  const std::vector<Variant> supported = des::SupportedVariants();
  ASSERT_FALSE(supported.empty());
  EXPECT_EQ(supported.front(), Variant::Portable);
  const Variant fastest = supported.back();
  struct Case {
    const char* setting;
    Variant variant;
  };
  const auto ifSupported = [&](Variant v) { return des::Supported(v) ? v : fastest; };
  const Case cases[] = {
      {nullptr, fastest},
      {"portable", Variant::Portable},
      {"avx2", ifSupported(Variant::Avx2)},
      {"avx512", ifSupported(Variant::Avx512)},
      {"AVX2", fastest},
      {"", fastest},
      {"sse", fastest},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting ? c.setting : "unset");
    if (c.setting) {
      ::setenv("QZR_DES", c.setting, 1);
    } else {
      ::unsetenv("QZR_DES");
    }
    EXPECT_EQ(des::VariantName(des::ChosenVariant()), des::VariantName(c.variant));
    const std::uint8_t key[Ede2CbcDecryption::kKeyBytes] = {};
    EXPECT_EQ(des::VariantName(Ede2CbcDecryption(key).variant()), des::VariantName(c.variant));
  }
  ::unsetenv("QZR_DES");
}

// The variants that the processor runs as the system reports them: QZR_DES_EXPECTED where the
// test runner gives it (the Windows build's, under Wine), else Linux's flags of the first
// processor; nothing elsewhere.
std::optional<std::string> ReportedVariants() {
  if (const char* expected = std::getenv("QZR_DES_EXPECTED")) {
    return expected;
  }
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  while (std::getline(cpuinfo, line)) {
    if (line.rfind("flags", 0) == 0) {
      std::istringstream words(line);
      std::set<std::string> flags{std::istream_iterator<std::string>(words), {}};
      return std::string("portable") + (flags.count("avx2") ? " avx2" : "") +
             (flags.count("avx512f") ? " avx512" : "");
    }
  }
  return std::nullopt;
}

// The build's own look at the processor (des_ede2_x86.cpp) against the system's account of it:
// a look that found less than the processor has would never run the fastest variant, and every
// other test would still pass.
TEST(DesEde2Choice, TheVariantsFoundAreTheOnesTheSystemReports) {
  const std::optional<std::string> expected = ReportedVariants();
  if (!expected) {
    GTEST_SKIP() << "the system reports no processor flags here";
  }
  std::string found;
  for (const Variant variant : des::SupportedVariants()) {
    found += (found.empty() ? "" : " ") + std::string(des::VariantName(variant));
  }
  EXPECT_EQ(found, *expected);
}

TEST(DesEde2Choice, AnUnsupportedVariantAskedForIsReplacedByTheFastest) {
  const std::uint8_t key[Ede2CbcDecryption::kKeyBytes] = {};
  for (const Variant variant : {Variant::Portable, Variant::Avx2, Variant::Avx512}) {
    const Variant got = Ede2CbcDecryption(key, variant).variant();
    EXPECT_EQ(
        des::VariantName(got),
        des::VariantName(des::Supported(variant) ? variant : des::SupportedVariants().back()));
  }
}

}  // namespace
