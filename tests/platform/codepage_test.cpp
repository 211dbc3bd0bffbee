// The system code page against UTF-8 and UTF-16: Windows-1252 by default, the others as the
// locale chooses them, double-byte ones included.
#include <gtest/gtest.h>

#include <string>

#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/search.h"
#include "tests/support/test_env.h"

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

TEST(CodePageTest, FollowsTheLocaleAsWineDoes) {
  const struct {
    const char* locale;
    unsigned codePage;
  } cases[] = {
      {"C", 1252},
      {"POSIX", 1252},
      {"C.UTF-8", 1252},
      {"en_US.UTF-8", 1252},
      {"de_DE@euro", 1252},
      {"pl_PL.UTF-8", 1250},
      {"cs_CZ", 1250},
      {"ru_RU.UTF-8", 1251},
      {"uk_UA.KOI8-U", 1251},
      {"sr_RS", 1251},
      {"sr_RS@latin", 1250},
      {"el_GR.UTF-8", 1253},
      {"tr_TR.UTF-8", 1254},
      {"he_IL.UTF-8", 1255},
      {"ar_EG.UTF-8", 1256},
      {"lt_LT.UTF-8", 1257},
      {"vi_VN", 1258},
      {"th_TH.UTF-8", 874},
      {"ja_JP.UTF-8", 932},
      {"zh_CN.UTF-8", 936},
      {"zh_SG.GBK", 936},
      {"ko_KR.UTF-8", 949},
      {"zh_TW.UTF-8", 950},
      {"zh_HK.UTF-8", 950},
      {"xx_YY", 1252},
      {"", 1252},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(win::CodePageOfLocale(c.locale), c.codePage) << c.locale;
  }
}

// Each run's code page, restored to the suites' Windows-1252 afterwards.
class OtherCodePage : public testenv::PrefixTest {
 protected:
  void TearDown() override { win::UseCodePage(1252); }
};

TEST_F(OtherCodePage, EachCodePageSpellsItsOwnScript) {
  const struct {
    unsigned codePage;
    const char* utf8;
    std::string ansi;
  } cases[] = {
      {1251, "Загрузки", "\xc7\xe0\xe3\xf0\xf3\xe7\xea\xe8"},
      {1253, "Ελληνικά", "\xc5\xeb\xeb\xe7\xed\xe9\xea\xdc"},
      {1250, "Łódź", "\xa3\xf3\x64\x9f"},
      {932, "表ダウンロード", "\x95\x5c\x83\x5f\x83\x45\x83\x93\x83\x8d\x81\x5b\x83\x68"},
      {936, "日本", "\xc8\xd5\xb1\xbe"},
      {949, "다운로드", "\xb4\xd9\xbf\xee\xb7\xce\xb5\xe5"},
      {950, "下載", "\xa4\x55\xb8\xfc"},
      {932, "ｱ", "\xb1"},          // a single-byte half-width katakana
      {1251, "Müller", "M?ller"},  // outside the code page
      {932, "Ελλάδα", "\x83\xa3\x83\xc9\x83\xc9?\x83\xc2\x83\xbf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.utf8);
    ASSERT_TRUE(win::UseCodePage(c.codePage));
    EXPECT_EQ(win::GetACP(), c.codePage);
    EXPECT_EQ(win::Utf8ToAnsi(c.utf8), c.ansi);
    EXPECT_EQ(win::WideToAnsi(win::AnsiToWide(c.ansi)), c.ansi);
    if (c.ansi.find('?') == std::string::npos) {
      EXPECT_EQ(win::AnsiToUtf8(c.ansi), c.utf8);
    }
  }
  ASSERT_TRUE(win::UseCodePage(932));
  EXPECT_EQ(win::AnsiToUtf8("a\x95"), "a?");  // a lead byte at the end stands for nothing
}

// In a double-byte code page a trail byte can be "\" or a letter: paths split, names compare
// and wildcards match by characters, never by bytes.
TEST_F(OtherCodePage, TrailBytesAreNeverSeparatorsOrLetters) {
  ASSERT_TRUE(win::UseCodePage(932));
  const std::string table = "\x95\x5c";  // 表
  EXPECT_EQ(win::ExtractFilePath("C:\\" + table), "C:\\");
  EXPECT_EQ(win::ExtractFileName("C:\\" + table), table);
  EXPECT_EQ(win::ExtractFileDir("C:\\" + table + "\\a.txt"), "C:\\" + table);
  EXPECT_EQ(win::ExtractFileDir("C:\\" + table), "C:\\");
  EXPECT_EQ(win::GetFullPathName("C:\\" + table + "\\" + table + "x\\..\\b"),
            "C:\\" + table + "\\b");

  ASSERT_TRUE(win::CreateDirectory("C:\\" + table));
  EXPECT_TRUE(std::filesystem::is_directory(driveC() / testenv::Utf8Path("表")));
  EXPECT_EQ(win::ToHost("C:\\" + table + "\\x"), driveC() / testenv::Utf8Path("表") / "x");

  ASSERT_TRUE(win::UseCodePage(950));
  const std::string down = "\xa4\x55";  // 下, whose trail byte is "U"
  ASSERT_TRUE(win::CreateDirectory("C:\\" + down));
  EXPECT_TRUE(win::DirectoryExists("C:\\" + down));
  EXPECT_FALSE(win::DirectoryExists("C:\\\xa4\x75"));  // another character, not "u" for "U"
  EXPECT_TRUE(win::MatchesWildcard("?", down));
  EXPECT_TRUE(win::MatchesWildcard("*U*", "U" + down));
  EXPECT_FALSE(win::MatchesWildcard("*U*", down));
  EXPECT_FALSE(win::MatchesWildcard("??", down));
}

}  // namespace
