// Registry files: every type of value through a written file and back, byte for byte; the text
// that the registry editor writes; files that are not ours, damaged or cut short, refused with
// the line that shows it.
#include "platform/registry_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/wine_registry.h"
#include "tests/platform/registry_print.h"

namespace {

using win::regfile::Key;
using win::regfile::Value;

// Builds a UTF-16LE file image: the FF FE byte-order mark, then each code unit low byte first, so
// u"AB" becomes FF FE 41 00 42 00; each char16_t is written as it stands, so a surrogate pair
// passes through as two units.
std::string Utf16(std::u16string_view text) {
  std::string bytes = "\xFF\xFE";
  for (const char16_t c : text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  return bytes;
}

// Reverses Utf16 for reading a written file: the first two bytes are skipped unchecked as the
// byte-order mark, and each pair after them is joined low byte first; a final odd byte is dropped
// because the loop needs i + 1 inside the string, so FF FE 61 00 62 gives u"a".
std::u16string Units(std::string_view bytes) {
  std::u16string text;
  for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
    // Each byte goes through unsigned char before the shift and the OR, so a byte such as 0xE4
    // cannot sign-extend and set the unit's high bits.
    text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                  static_cast<unsigned char>(bytes[i + 1]) << 8);
  }
  return text;
}

// Turns small integers into raw bytes; static_cast<char> keeps the low eight bits, so 0x80 and
// 0xFF fit even where char is signed.
std::string Bytes(std::initializer_list<int> bytes) {
  std::string out;
  // Tests the layer's COM apartment and its shell-link object, then links saved through it.
  // CoInitialize keeps a count for each thread: the first call gives S_OK, a nested one gives
  // S_FALSE, and a forced failure adds nothing to the count. CoCreateInstance makes only the shell
  // link, through IShellLinkA, and QueryInterface on that link gives IPersistFile. The fixture
  // saves a link into the prefix and reads the file back twice: with the tests' own .lnk reader,
  // field by field, and with the lnkinfo tool, line by line. Saving writes over an existing link
  // whatever its letter case, leaves no scratch file, and fails where the folder is missing or the
  // link or folder may not be written.
  for (const int b : bytes) {
    out += static_cast<char>(b);
  }
  return out;
}

// A key of every kind of value, and a subkey with its default value.
std::vector<Key> EveryKindOfValue() {
  std::string binary;
  // i * 7 wraps modulo 256 once narrowed to char; 300 bytes, at three characters each as "xx,",
  // make a hex value near 900 units long, so the 80-unit limit checked below forces the writer to
  // break it across continued lines.
  for (int i = 0; i < 300; ++i) {
    binary += static_cast<char>(i * 7);
  }
  using namespace win::regfile;
  // The values reach the edges of the format: a text without its final NUL unit ("Unended"), one
  // of an odd byte count, one of no bytes, a number of three bytes instead of four, a type number
  // the format has no word for, and a name holding a quote, a backslash and a newline; each must
  // still come back with the same bytes.
  return {
      Key{u"HKEY_CURRENT_USER\\Software\\Halvenor Test",
          {
              {u"Text", kText, TextData(u"C:\\Program Files\\Halvenor \"II\"")},
              {u"Empty", kText, TextData(u"")},
              {u"Wide", kText, TextData(u"M\u00fcller \u0422\u0435\u0441\u0442 \u6587")},
              {u"Lines", kText, TextData(u"one\r\ntwo")},
              {u"Unended", kText, Bytes({'a', 0})},
              {u"Odd", kText, Bytes({'a', 0, 0})},
              {u"NoBytes", kText, ""},
              {u"Path", kExpandText, TextData(u"%SystemRoot%\\system32")},
              {u"List", kTextList, TextData(std::u16string(u"one\0two\0", 8))},
              {u"Number", kNumber, NumberData(0xDEADBEEF)},
              {u"Short", kNumber, Bytes({1, 2, 3})},
              {u"Large", kLargeNumber, Bytes({1, 2, 3, 4, 5, 6, 7, 0x80})},
              {u"Bytes", kBinary, binary},
              {u"None", kBinary, ""},
              {u"Nothing", kNone, Bytes({0})},
              {u"Own type", 0x12345, Bytes({9, 8})},
              {u"Quote \" and \\ and\nline", kText, TextData(u"x")},
          }},
      Key{u"HKEY_CURRENT_USER\\Software\\Halvenor Test\\Sub", {{u"", kText, TextData(u"default")}}},
      Key{u"HKEY_CURRENT_USER\\Software\\Halvenor Test\\Empty", {}},
  };
}

// Writes the keys, reads the file back and compares each key's path, its count of values and every
// value in order, then checks the written lines themselves.
TEST(RegistryFile, EveryKindOfValueComesBackByteForByte) {
  const std::vector<Key> keys = EveryKindOfValue();
  const std::string file = win::regfile::Write(keys);
  std::string why;
  const auto read = win::regfile::Read(file, why);
  // An ASSERT, not an EXPECT, so that a failed read stops before read is dereferenced; why holds
  // the reader's reason and is printed.
  ASSERT_TRUE(read.has_value()) << why;
  ASSERT_EQ(read->size(), keys.size());
  for (std::size_t k = 0; k < keys.size(); ++k) {
    EXPECT_EQ((*read)[k].path, keys[k].path);
    ASSERT_EQ((*read)[k].values.size(), keys[k].values.size());
    for (std::size_t v = 0; v < keys[k].values.size(); ++v) {
      // The value's UTF-16 name is converted to the code page, so a failing comparison says which
      // value it was.
      SCOPED_TRACE(win::WideToAnsi(keys[k].values[v].name));
      EXPECT_EQ((*read)[k].values[v], keys[k].values[v]);
    }
  }
  // Lines as the registry editor keeps them, hex bytes wrapped.
  const std::u16string text = Units(file);
  // Every line must end in CRLF: a line without one leaves find at npos and fails, and the loop
  // ends only when at steps exactly onto the end, so the file has to finish with CRLF too.
  for (std::size_t at = 0, end; at < text.size(); at = end + 2) {
    end = text.find(u"\r\n", at);
    ASSERT_NE(end, std::u16string::npos);
    // A line of at most 80 units; without the wrapping, the 300-byte value would make one line of
    // about 900.
    EXPECT_LE(end - at, 80u);
  }
}

// Compares the written text unit for unit against the editor's own layout: the header line and a
// blank one, the key in brackets, quotes and backslashes escaped inside a quoted text, @ for the
// unnamed value, dword with eight lower-case hex digits, hex(2) for an expanding text with its
// final NUL, hex for bytes, hex(b) for a large number, a blank line between keys, and a key with
// no values as its bracketed line alone.
TEST(RegistryFile, WritesWhatTheRegistryEditorWrites) {
  using namespace win::regfile;
  const std::vector<Key> keys = {
      Key{u"HKEY_LOCAL_MACHINE\\Software\\Q",
          {{u"Name", kText, TextData(u"a \"b\" C:\\d")},
           {u"", kText, TextData(u"")},
           {u"On", kNumber, NumberData(1)},
           {u"Path", kExpandText, TextData(u"%A%")},
           {u"Raw", kBinary, Bytes({0, 0xFF})},
           {u"Big", kLargeNumber, Bytes({1, 0, 0, 0, 0, 0, 0, 0})},
           {u"Cut", kText, Bytes({'a', 0})}}},
      Key{u"HKEY_LOCAL_MACHINE\\Software\\Q\\R", {}},
  };
  // Units drops the byte-order mark, so the expected text begins with the header; "Cut" lacks its
  // final NUL and is written as hex(1):61,00 rather than quoted, so that the missing NUL survives.
  // The second comparison below goes through RegistryFile, which takes code-page strings; the
  // entry holding true and 0x1234 is written as dword:00001234.
  EXPECT_EQ(Units(Write(keys)),
            u"Windows Registry Editor Version 5.00\r\n"
            u"\r\n"
            u"[HKEY_LOCAL_MACHINE\\Software\\Q]\r\n"
            u"\"Name\"=\"a \\\"b\\\" C:\\\\d\"\r\n"
            u"@=\"\"\r\n"
            u"\"On\"=dword:00000001\r\n"
            u"\"Path\"=hex(2):25,00,41,00,25,00,00,00\r\n"
            u"\"Raw\"=hex:00,ff\r\n"
            u"\"Big\"=hex(b):01,00,00,00,00,00,00,00\r\n"
            u"\"Cut\"=hex(1):61,00\r\n"
            u"\r\n"
            u"[HKEY_LOCAL_MACHINE\\Software\\Q\\R]\r\n");
  // The values that the setup program sets, in the code page.
  EXPECT_EQ(Units(win::RegistryFile(
                "HKEY_LOCAL_MACHINE\\Software\\Q",
                {{"DisplayName", "Halvenor Player II"}, {"EstimatedSize", "", 0x1234, true}})),
            u"Windows Registry Editor Version 5.00\r\n\r\n"
            u"[HKEY_LOCAL_MACHINE\\Software\\Q]\r\n"
            u"\"DisplayName\"=\"Halvenor Player II\"\r\n"
            u"\"EstimatedSize\"=dword:00001234\r\n");
}

// Accepts what a person may write by hand: a blank line before the header, LF-only line ends among
// CRLF ones, a comment line starting with ';', spaces after a key's bracket, a dword of two
// digits, spaces after a comma, a hex line continued with a backslash onto an indented line, hex
// digits in either case, and \n inside a quoted text.
TEST(RegistryFile, ReadsAFileThatAnEditorWroteByHand) {
  const std::string file = Utf16(
      u"\r\n"
      u"Windows Registry Editor Version 5.00\n"
      u"; a comment\r\n"
      u"[HKEY_CURRENT_USER\\Software\\Q]  \r\n"
      u"\"A\"=dword:ff\r\n"
      u"\"B\"=hex:01, 02,\\\r\n"
      u"    0A,\\\n"
      u"  fF\r\n"
      u"\"C\"=\"x\\ny\"\r\n"
      u"\r\n");
  std::string why;
  const auto keys = win::regfile::Read(file, why);
  ASSERT_TRUE(keys.has_value()) << why;
  ASSERT_EQ(keys->size(), 1u);
  using namespace win::regfile;
  // dword:ff reads as 0xFF; the continued hex lines join into the four bytes 1, 2, 10 and 0xFF;
  // and the escape \n becomes a real newline in the data.
  EXPECT_EQ(keys->front(), (Key{u"HKEY_CURRENT_USER\\Software\\Q",
                                {{u"A", kNumber, NumberData(0xFF)},
                                 {u"B", kBinary, Bytes({1, 2, 10, 0xFF})},
                                 {u"C", kText, TextData(u"x\ny")}}}));
}

TEST(RegistryFile, RefusesFilesThatAreNotOursOrDamaged) {
  const std::u16string head = u"Windows Registry Editor Version 5.00\r\n\r\n";
  const std::u16string key = u"[HKEY_CURRENT_USER\\Software\\Q]\r\n";
  const struct {
    const char* what;
    std::string bytes;
    const char* why;
  } cases[] = {
      {"no byte-order mark", "Windows Registry Editor Version 5.00\r\n", "UTF-16"},
      {"an odd size", Utf16(head + key) + "x", "UTF-16"},
      {"nothing", Utf16(u""), "empty"},
      {"REGEDIT4", Utf16(u"REGEDIT4\r\n\r\n" + key), "line 1: the file is not a registry file"},
      {"no key", Utf16(head), "holds no key"},
      {"a value first", Utf16(head + u"\"A\"=\"b\"\r\n" + key), "line 3: a value stands before"},
      {"a deleted key", Utf16(head + u"[-HKEY_CURRENT_USER\\Software\\Q]\r\n"),
       "line 3: the file deletes a key"},
      {"a deleted value", Utf16(head + key + u"\"A\"=-\r\n"), "line 4: the file deletes a value"},
      {"no hive", Utf16(head + u"[HKEY_NOWHERE\\Q]\r\n"), "line 3: \"HKEY_NOWHERE\\Q\" is not"},
      {"an empty name on the way", Utf16(head + u"[HKEY_CURRENT_USER\\\\Q]\r\n"), "line 3"},
      {"a hive alone", Utf16(head + u"[HKEY_CURRENT_USER\\]\r\n"), "line 3"},
      {"no bracket", Utf16(head + u"[HKEY_CURRENT_USER\\Q\r\n"), "line 3: a key's name has no"},
      {"a second key beside the first",
       Utf16(head + key + u"[HKEY_CURRENT_USER\\Software\\Qr]\r\n"), "line 4: the key"},
      {"a number of nine digits", Utf16(head + key + u"\"A\"=dword:123456789\r\n"), "line 4"},
      {"a number of none", Utf16(head + key + u"\"A\"=dword:\r\n"), "line 4"},
      {"a byte of one digit", Utf16(head + key + u"\"A\"=hex:1,02\r\n"), "line 4: a value's data"},
      {"a byte that is no hex", Utf16(head + key + u"\"A\"=hex:0g\r\n"), "line 4"},
      {"a final comma", Utf16(head + key + u"\"A\"=hex:01,\r\n"), "line 4: hex bytes end"},
      {"bytes past the end", Utf16(head + key + u"\"A\"=hex:01,\\\r\n"), "past the end"},
      {"a type that is no number", Utf16(head + key + u"\"A\"=hex(z):01\r\n"), "line 4"},
      {"an unquoted text", Utf16(head + key + u"\"A\"=b\r\n"), "line 4"},
      {"an unended text", Utf16(head + key + u"\"A\"=\"b\r\n"), "line 4: a text is not quoted"},
      {"text after a text", Utf16(head + key + u"\"A\"=\"b\" c\r\n"), "line 4"},
      {"an unknown escape", Utf16(head + key + u"\"A\"=\"\\t\"\r\n"), "line 4"},
      {"an empty name", Utf16(head + key + u"\"\"=\"b\"\r\n"), "line 4: a value's name is empty"},
      {"no equals sign", Utf16(head + key + u"\"A\" \"b\"\r\n"), "line 4"},
      {"a line of nothing known", Utf16(head + key + u"A=\"b\"\r\n"), "line 4"},
      {"a cut line", Utf16(head + key + u"\"A\"=\"b\""), "cut short"},
  };
  // SCOPED_TRACE names the failing case; the EXPECT_NE on find passes when the fragment appears
  // anywhere in the reason.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string why;
    EXPECT_FALSE(win::regfile::Read(c.bytes, why).has_value());
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
  }
}

// However a file is cut short, what is read of it is whole values of the file as it was: a cut
// in a line, or in hex bytes that go on, is refused.
TEST(RegistryFile, AFileCutShortGivesWholeValuesOrNothing) {
  // Reads every prefix of a written file, from zero bytes up to one byte short of the whole; each
  // read must either fail with a reason or give keys in their original order, each holding the
  // first values of its original key and nothing else.
  const std::vector<Key> keys = EveryKindOfValue();
  const std::string file = win::regfile::Write(keys);
  // The whole file is left out, having been checked by the first test; odd sizes reach the reader
  // too, and the case table shows them refused as not UTF-16.
  for (std::size_t size = 0; size < file.size(); ++size) {
    std::string why;
    const auto read = win::regfile::Read(file.substr(0, size), why);
    if (!read) {
      EXPECT_FALSE(why.empty());
      continue;
    }
    // An ASSERT, so that keys[k] below is never indexed past the original list.
    ASSERT_LE(read->size(), keys.size()) << size;
    for (std::size_t k = 0; k < read->size(); ++k) {
      const auto& values = (*read)[k].values;
      // A key may come back with fewer values, never more, and each one must equal the value at
      // the same position, so a text or hex value cut partway that was still accepted would fail
      // here.
      ASSERT_LE(values.size(), keys[k].values.size()) << size;
      for (std::size_t v = 0; v < values.size(); ++v) {
        EXPECT_EQ(values[v], keys[k].values[v]) << size;
      }
    }
  }
}

TEST(RegistryFile, KeysCompareWithoutRegardToCase) {
  // The first argument is the key to test and the second the key it may lie under; letter case is
  // ignored throughout, and a hive's name alone covers everything under that hive.
  EXPECT_TRUE(win::regfile::IsKeyOrUnder(u"HKEY_CURRENT_USER\\Software\\q", u"hkey_current_user"));
  EXPECT_TRUE(win::regfile::IsKeyOrUnder(u"HKEY_CURRENT_USER\\SOFTWARE\\Q\\R",
                                         u"HKEY_CURRENT_USER\\Software\\q"));
  // ...\\QR is not under ...\\Q: a match must stop at a backslash or at the end of the name, not
  // partway through a name.
  EXPECT_FALSE(win::regfile::IsKeyOrUnder(u"HKEY_CURRENT_USER\\Software\\QR",
                                          u"HKEY_CURRENT_USER\\Software\\Q"));
  // A key is never under one that is longer than itself.
  EXPECT_FALSE(win::regfile::IsKeyOrUnder(u"HKEY_CURRENT_USER", u"HKEY_CURRENT_USER\\Software"));
}

}  // namespace
