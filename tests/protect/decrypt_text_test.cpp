// DecryptText: the forms of hex that it accepts, the sizes of envelopes, and what it answers
// for input that is not one of ours.
#include <crypto++/default.h>
#include <crypto++/filters.h>
#include <crypto++/hex.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "protect/decrypt.h"
#include "protect/stored.h"

namespace {

std::string HexEnvelope(const std::string& plain, const std::string& passPhrase) {
  std::string hex;
  CryptoPP::LegacyEncryptorWithMAC encryptor(
      passPhrase.c_str(), new CryptoPP::HexEncoder(new CryptoPP::StringSink(hex), true));
  encryptor.Put(reinterpret_cast<const CryptoPP::byte*>(plain.data()), plain.size());
  encryptor.MessageEnd();
  return hex;
}

std::string Lower(std::string text) {
  for (char& c : text) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return text;
}

// Blanks and line breaks between the digits, some inside a pair.
std::string Spaced(const std::string& hex) {
  std::string out;
  for (std::size_t i = 0; i < hex.size(); ++i) {
    out += hex[i];
    out += i % 7 == 0 ? " " : i % 11 == 0 ? "\r\n" : "";
  }
  return out;
}

TEST(DecryptText, AcceptsEveryFormOfTheSameHex) {
  const std::string plain = "Can't unpack file!";
  const std::string hex = HexEnvelope(plain, TextPassPhrase);
  for (const std::string& form : {hex, Lower(hex), Spaced(hex), "\t" + Spaced(Lower(hex)) + "\n"}) {
    SCOPED_TRACE(form);
    EXPECT_EQ(std::string(DecryptText(form.c_str())), plain);
  }
}

TEST(DecryptText, EnvelopeSizesFollowThePlainText) {
  struct Case {
    std::string plain;
    std::size_t hexDigits;
  };
  for (const Case& c :
       {Case{"", 80}, Case{"abc", 80}, Case{"abcd", 96}, Case{std::string(11, 'x'), 96},
        Case{std::string(12, 'x'), 112}, Case{std::string(467, 'y'), 1008}}) {
    const std::string hex = HexEnvelope(c.plain, TextPassPhrase);
    EXPECT_EQ(hex.size(), c.hexDigits) << c.plain.size() << " bytes";
    EXPECT_EQ(std::string(DecryptText(hex.c_str())), c.plain);
  }
}

TEST(DecryptText, AnswersTheEmptyTextForInputThatIsNotOurs) {
  const std::string good = HexEnvelope("secret", TextPassPhrase);
  std::string flipped = good;
  flipped[50] = flipped[50] == '0' ? '1' : '0';
  struct Case {
    const char* what;
    std::string input;
  };
  for (const Case& c : {
           Case{"empty", ""},
           Case{"one digit", "A"},
           Case{"31 digits", good.substr(0, 31)},
           Case{"16 bytes only", good.substr(0, 32)},
           Case{"cut after the key check", good.substr(0, 48)},
           Case{"no hex at all", "not a ciphertext, just words"},
           Case{"made under another pass phrase", HexEnvelope("secret", "Other12")},
           Case{"a digit changed", flipped},
           Case{"longer than the buffer", std::string(2000, ' ') + good},
       }) {
    SCOPED_TRACE(c.what);
    EXPECT_STREQ(DecryptText(c.input.c_str()), "");
  }
  EXPECT_STREQ(DecryptText(nullptr), "");
}

TEST(DecryptText, EachCallOverwritesTheOneResultBuffer) {
  const std::string first = HexEnvelope("the first text", TextPassPhrase);
  const std::string second = HexEnvelope("two", TextPassPhrase);
  const char* a = DecryptText(first.c_str());
  EXPECT_STREQ(a, "the first text");
  const char* b = DecryptText(second.c_str());
  EXPECT_EQ(a, b);
  EXPECT_STREQ(a, "two");
}

TEST(DecryptText, StoredTextsHaveTheirSizesAndDecipher) {
  struct Case {
    const char* name;
    const char* stored;
    std::size_t hexDigits;  // 0: any size
  };
  for (const Case& c : {Case{"payload pass phrase", StoredPayloadPassPhrase, 0},
                        Case{"archive password", StoredArchivePassword, 96},
                        Case{"completion message", StoredCompletionMessage, 368},
                        Case{"failure message", StoredFailureMessage, 128},
                        Case{"unpack failure message", StoredUnpackFailureMessage, 112}}) {
    SCOPED_TRACE(c.name);
    if (c.hexDigits) {
      EXPECT_EQ(std::strlen(c.stored), c.hexDigits);
    }
    EXPECT_LE(std::strlen(c.stored), 1023u);
    EXPECT_EQ(std::string(c.stored).find_first_not_of("0123456789ABCDEF"), std::string::npos);
    EXPECT_GT(std::strlen(DecryptText(c.stored)), 0u);
  }
}

}  // namespace
