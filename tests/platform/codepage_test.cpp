// The Windows-1252 code page against UTF-8 and UTF-16.
#include <gtest/gtest.h>

#include <string>

#include "platform/codepage.h"

namespace {

TEST(CodePageTest, EveryByteSurvivesARoundTrip) {
  std::string all;
  for (int b = 0; b < 256; ++b) {
    all += static_cast<char>(b);
  }
  EXPECT_EQ(win::Utf8ToAnsi(win::AnsiToUtf8(all)), all);
  EXPECT_EQ(win::WideToAnsi(win::AnsiToWide(all)), all);
}

TEST(CodePageTest, MapsBytesToTheirCharacters) {
  const struct {
    const char* ansi;
    std::u16string wide;
    const char* utf8;
  } cases[] = {
      {"C:\\Programme\\M\xfcller", u"C:\\Programme\\M\u00fcller", "C:\\Programme\\M\xc3\xbcller"},
      {"\x80", u"\u20ac", "\xe2\x82\xac"},  // euro sign
      {"\x8a\x9a", u"\u0160\u0161", "\xc5\xa0\xc5\xa1"},
      {"\x99", u"\u2122", "\xe2\x84\xa2"},
      {"\x9f", u"\u0178", "\xc5\xb8"},
      {"\x81\x8d\x8f\x90\x9d", u"\u0081\u008d\u008f\u0090\u009d",  // undefined in the standard
       "\xc2\x81\xc2\x8d\xc2\x8f\xc2\x90\xc2\x9d"},
      {"\xa0\xff", u"\u00a0\u00ff", "\xc2\xa0\xc3\xbf"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(win::AnsiToUtf8(c.ansi), c.utf8) << c.ansi;
    EXPECT_EQ(win::AnsiToWide(c.ansi), c.wide) << c.ansi;
    EXPECT_EQ(win::Utf8ToAnsi(c.utf8), c.ansi) << c.ansi;
    EXPECT_EQ(win::WideToAnsi(c.wide), c.ansi) << c.ansi;
  }
}

TEST(CodePageTest, CharactersOutsideTheCodePageBecomeQuestionMarks) {
  const struct {
    std::string utf8;
    std::string ansi;
  } cases[] = {
      {"\xc4\x80", "?"},              // U+0100
      {"a\xf0\x9f\x98\x80z", "a?z"},  // beyond the BMP: one mark
      {"\xc2\x80", "?"},              // a C1 control that the table does not hold
      {"\xff", "?"},                  // not UTF-8 at all
      {"\xc3", "?"},                  // cut short
      {"\xc0\xaf", "??"},             // overlong "/" must not become a separator
      {"\xed\xa0\x80", "???"},        // an encoded surrogate
      {std::string("a\0b", 3), std::string("a\0b", 3)},  // a zero passes
  };
  for (const auto& c : cases) {
    EXPECT_EQ(win::Utf8ToAnsi(c.utf8), c.ansi);
  }
  EXPECT_EQ(win::WideToAnsi(u"a\U0001F600z"), "a?z");
  EXPECT_EQ(win::WideToAnsi(u"\u0100\u20ac"), "?\x80");
  EXPECT_EQ(win::WideToAnsi(std::u16string(1, char16_t{0xD800})), "?");  // a lone surrogate
}

}  // namespace
