/*
 * Tests the profile text layer and the file calls built on it. SetProfileValue and
 * FindProfileValue are first checked as pure string functions. They are then checked over three
 * on-disk encodings, whose bytes InForm makes with the platform's or Qt's own conversions so that
 * the layer is never checked against itself. The IniFileTest cases then drive TIniFile,
 * GetPrivateProfileString and WritePrivateProfileString against real files under the test prefix,
 * where host() maps a name into the host folder behind C:\app.
 */
#include "platform/inifile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#ifndef _WIN32
#include <QString>
#endif
#include <filesystem>

#include "platform/exception.h"
#include "platform/files.h"
#include "tests/support/test_env.h"
#ifdef _WIN32
#include "tests/platform/native_system_win32.h"
#endif

namespace fs = std::filesystem;

namespace {

// One write case: the whole text before, the section, key and value to set, and the exact text
// expected after. `what` only labels a failing case.
struct SetCase {
  const char* what;
  std::string before;
  std::string section, key, value;
  std::string after;
};

// Untouched lines keep their bytes and line ends. A replaced line is rewritten as the caller's key
// spelling, then "=", then the value, with its surrounding blanks dropped but its old terminator
// kept. A new key goes after the section's last non-blank line and always ends in CRLF, even among
// LF lines. Names match in any letter case, also for Windows-1252 letters such as "\xDC"/"\xFC",
// and a leading UTF-8 mark is kept.
TEST(ProfileText, WriteTouchesOnlyTheKeyLine) {
  const SetCase cases[] = {
      {"new file", "", "Options", "K", "v", "[Options]\r\nK=v\r\n"},
      {"replaced in place, LF kept, any letter case", "[options]\nkey=old\nOther=1\n", "Options",
       "Key", "new", "[options]\nKey=new\nOther=1\n"},
      {"blanks around names", "  [ Options ]  \r\n  k  =  old  \r\n# x\r\n", "Options", "K", "v",
       "  [ Options ]  \r\nK=v\r\n# x\r\n"},
      {"new key before the blank lines that part sections",
       "[Options]\r\nA=1\r\n\r\n\r\n[Next]\r\nB=2\r\n", "Options", "K", "v",
       "[Options]\r\nA=1\r\nK=v\r\n\r\n\r\n[Next]\r\nB=2\r\n"},
      {"new key after a comment that ends the section", "[Options]\nA=1\n;note\n\n[B]\n", "Options",
       "K", "v", "[Options]\nA=1\n;note\nK=v\r\n\n[B]\n"},
      {"empty section", "[Options]\r\n\r\n[B]\r\n", "Options", "K", "v",
       "[Options]\r\nK=v\r\n\r\n[B]\r\n"},
      {"last line without terminator", "[Options]\r\nA=1", "Options", "K", "v",
       "[Options]\r\nA=1\r\nK=v\r\n"},
      {"new section at the end", "; comment\r\n[Other]\r\nX=1", "Options", "K", "v",
       "; comment\r\n[Other]\r\nX=1\r\n[Options]\r\nK=v\r\n"},
      {"same key in another section and before any section", "K=top\n[Other]\nK=1\n[Options]\n",
       "Options", "K", "v", "K=top\n[Other]\nK=1\n[Options]\nK=v\r\n"},
      {"first of two equal keys", "[Options]\r\nK=1\r\nK=2\r\n", "Options", "K", "v",
       "[Options]\r\nK=v\r\nK=2\r\n"},
      {"key without equals sign", "[Options]\r\nK\r\n", "Options", "K", "v",
       "[Options]\r\nK=v\r\n"},
      {"commented-out key is another key", "[Options]\r\n;K=1\r\n", "Options", "K", "v",
       "[Options]\r\n;K=1\r\nK=v\r\n"},
      {"Windows-1252 letter case",
       "[\xDC"
       "ber]\r\n\xC4=1\r\n",
       "\xFC"
       "ber",
       "\xE4", "2",
       "[\xDC"
       "ber]\r\n\xE4=2\r\n"},
      {"byte-order mark", "\xEF\xBB\xBF[Options]\r\nK=1\r\n", "Options", "K", "v",
       "\xEF\xBB\xBF[Options]\r\nK=v\r\n"},
  };
  for (const SetCase& c : cases) {
    EXPECT_EQ(win::SetProfileValue(c.before, c.section, c.key, c.value), c.after) << c.what;
  }
}

// Only the first "[OPTIONS]" section is searched, whatever the case of its name, and the first
// matching key in it wins, so "Install=second" is never reached. Blanks around the value are
// trimmed and one pair of double or single quotes is stripped. A bare key and an empty value both
// give "", while a missing key or section gives nullopt.
TEST(ProfileText, ReadFindsTheFirstMatch) {
  const std::string text =
      "Install=top\r\n[Other]\r\nInstall=other\r\n[OPTIONS]\r\n  install =  C:\\x\\  \r\n"
      "Quoted=\"a b\"\r\nSingle='c'\r\nBare\r\nEmpty=\r\nInstall=second\r\n";
  struct {
    const char* key;
    std::optional<std::string> value;
  } const cases[] = {
      {"Install", "C:\\x\\"}, {"quoted", "a b"}, {"Single", "c"},
      {"Bare", ""},           {"Empty", ""},     {"Missing", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(win::FindProfileValue(text, "Options", c.key), c.value) << c.key;
  }
  EXPECT_EQ(win::FindProfileValue(text, "Absent", "Install"), std::nullopt);
}

// The three forms a profile takes on disk: the code page, and Unicode marked by a UTF-8 or a
// UTF-16 LE byte-order mark.
enum class Form { Ansi, Utf8, Utf16Le };

// Labels failures with the form being tested.
std::string FormName(Form form) {
  return form == Form::Ansi ? "code page" : form == Form::Utf8 ? "UTF-8" : "UTF-16 LE";
}

#ifdef _WIN32
// Splits each UTF-16 unit into its low byte and then its high byte. For example, "ü" (U+00FC)
// becomes FC 00, and a surrogate pair becomes four bytes.
std::string Utf16LeBytes(const std::string& utf8) {
  std::string out;
  for (const char16_t unit : nativetest::Utf8ToUtf16(utf8)) {
    out += static_cast<char>(unit & 0xFF);
    out += static_cast<char>(unit >> 8);
  }
  return out;
}

// A file's bytes for a text given in UTF-8, made with Windows' own conversions rather than the
// layer's.
std::string InForm(Form form, const std::string& utf8) {
  // Keeping only the low byte of each unit equals Latin-1 just for characters below U+0100. The
  // Ansi cases here use no others.
  std::string latin1;
  switch (form) {
    case Form::Ansi:
      for (const char16_t unit : nativetest::Utf8ToUtf16(utf8)) {
        latin1 += static_cast<char>(unit);  // Latin-1, as Qt gives the texts on Linux
      }
      return latin1;
    case Form::Utf8:
      return "\xEF\xBB\xBF" + utf8;
    case Form::Utf16Le:
      return "\xFF\xFE" + Utf16LeBytes(utf8);
  }
  // Reached only for a value outside the enum.
  return {};
}
#else
std::string Utf16LeBytes(const QString& text) {
  std::string out;
  for (const char16_t unit : text.toStdU16String()) {
    out += static_cast<char>(unit & 0xFF);
    out += static_cast<char>(unit >> 8);
  }
  return out;
}

// A file's bytes for a text given in UTF-8, made with Qt's conversions rather than the layer's.
std::string InForm(Form form, const std::string& utf8) {
  const QString text = QString::fromUtf8(utf8);
  switch (form) {
    case Form::Ansi:
      // The Ansi texts here stay within Latin-1, so no character is replaced.
      return text.toLatin1().toStdString();
    case Form::Utf8:
      return "\xEF\xBB\xBF" + utf8;
    case Form::Utf16Le:
      return "\xFF\xFE" + Utf16LeBytes(text);
  }
  return {};
}

#endif

// The order in which every form-dependent test visits the encodings.
constexpr Form kForms[] = {Form::Ansi, Form::Utf8, Form::Utf16Le};

// Texts in UTF-8; the program's names and values in the code page ("\xFC" is "ü").
TEST(ProfileText, EachFormIsReadInPlace) {
  struct {
    const char* what;
    std::string text, section, key;
    std::optional<std::string> value;
  } const cases[] = {
      {"value in the code page", "[Options]\r\nInstall=C:\\M\u00fcller\\\r\n", "Options", "Install",
       "C:\\M\xFCller\\"},
      {"lines ended by CR alone", "[Options]\rA=1\rInstall=x\r[Other]\rB=2\r", "Options", "Install",
       "x"},
      {"a key after a CR is in the next section", "[Options]\rA=1\r[Other]\rB=2", "Options", "B",
       std::nullopt},
      {"names in either letter case", "[\u00dcBER]\nGR\u00d6SSE=3\n",
       "\xFC"
       "ber",
       "gr\xF6sse", "3"},
      {"duplicate sections: the first", "[Options]\nA=1\n[Options]\nA=2\n", "Options", "A", "1"},
  };
  // Expected values are always in the code page, so a value read from a UTF-8 or UTF-16 file comes
  // back converted. For example, the UTF-8 bytes C3 BC of "ü" are returned as "\xFC".
  for (const Form form : kForms) {
    for (const auto& c : cases) {
      EXPECT_EQ(win::FindProfileValue(InForm(form, c.text), c.section, c.key), c.value)
          << FormName(form) << ": " << c.what;
    }
  }
}

// Values go in as code-page bytes and must land in the file's own encoding. Lines added among
// CR-only lines still end in CRLF. In the last case, `before` for the Unicode forms is only the
// byte-order mark, and the result keeps it.
TEST(ProfileText, EachFormIsWrittenInItsOwnForm) {
  const SetCase cases[] = {
      {"replaced", "[Options]\r\nA=1\r\nInstall=old\r\nB=2\r\n", "Options", "Install",
       "D:\\M\xFCller\\", "[Options]\r\nA=1\r\nInstall=D:\\M\u00fcller\\\r\nB=2\r\n"},
      {"replaced between CRs", "[Options]\rInstall=old\rB=2", "Options", "install", "new",
       "[Options]\rinstall=new\rB=2"},
      {"added at the end of a section of CR lines", "[Options]\rA=1\r[Other]\rB=2\r", "Options",
       "K", "\xE9", "[Options]\rA=1\rK=\u00e9\r\n[Other]\rB=2\r"},
      {"added with a new section after a CR", "[Other]\rB=2\r",
       "\xDC"
       "ber",
       "K", "v", "[Other]\rB=2\r[\u00dcber]\r\nK=v\r\n"},
      {"added to LF lines without a final newline", "; note\n[Options]\nA = 1", "Options", "K", "v",
       "; note\n[Options]\nA = 1\r\nK=v\r\n"},
      {"only the mark", "", "Options", "K", "v", "[Options]\r\nK=v\r\n"},
  };
  for (const Form form : kForms) {
    for (const SetCase& c : cases) {
      if (form == Form::Ansi && c.before.empty()) {
        continue;  // an empty file has no mark; the first case already covers new files
      }
      EXPECT_EQ(win::SetProfileValue(InForm(form, c.before), c.section, c.key, c.value),
                InForm(form, c.after))
          << FormName(form) << ": " << c.what;
    }
  }
}

TEST(ProfileText, UnicodeFilesKeepWhatTheCodePageCannotSpell) {
  for (const Form form : {Form::Utf8, Form::Utf16Le}) {
    const std::string before = InForm(form,
                                      "[\u0422\u0435\u0441\u0442]\r\nName=\u0422\u0435\u0441\u0442 "
                                      "\U0001F600\r\n[Options]\r\nK=1\r\n");
    EXPECT_EQ(win::FindProfileValue(before, "????", "Name"), std::nullopt) << FormName(form);
    EXPECT_EQ(win::SetProfileValue(before, "Options", "K", "2"),
              InForm(form,
                     "[\u0422\u0435\u0441\u0442]\r\nName=\u0422\u0435\u0441\u0442 "
                     "\U0001F600\r\n[Options]\r\nK=2\r\n"))
        << FormName(form);
    const std::string named = InForm(form, "[Options]\r\nName=\u0422\u0435\u0441\u0442\r\n");
    EXPECT_EQ(win::FindProfileValue(named, "Options", "Name"), "????") << FormName(form);
  }
  // A UTF-16 unit without its partner and a last byte of odd length stay as they were.
  const std::string head =
      "\xFF\xFE" + Utf16LeBytes("[O]\r\nX=") + std::string("\x00\xD8", 2) + Utf16LeBytes("\r\n");
  // The lone trailing byte "A" stays last, after the inserted line. The unpaired 0xD800 before it
  // stays as its raw bytes 00 D8.
  EXPECT_EQ(win::SetProfileValue(head + "A", "O", "K", "v"), head + Utf16LeBytes("K=v\r\n") + "A");
}

// Each test starts with an empty C:\app folder in its own prefix.
class IniFileTest : public testenv::PrefixTest {
 protected:
  fs::path host(const char* name) const { return driveC() / "app" / name; }
  void SetUp() override {
    PrefixTest::SetUp();
    fs::create_directories(driveC() / "app");
  }
};

// A missing file gives the default. The upper-case folder and the doubled backslash still resolve
// to the same host file, and section and key match in any letter case.
TEST_F(IniFileTest, ReadsWithAndWithoutTheKey) {
  EXPECT_EQ(win::GetPrivateProfileString("Options", "Install", "dflt", "C:\\app\\none.ini"),
            "dflt");
  testenv::WriteFile(host("qzr2.ini"), "[Options]\r\nInstall=D:\\Apps\\\r\n");
  const win::TIniFile ini("C:\\APP\\\\qzr2.ini");
  EXPECT_EQ(ini.ReadString("options", "INSTALL", ""), "D:\\Apps\\");
  EXPECT_EQ(ini.ReadString("Options", "Other", "dflt"), "dflt");
}

// The same file is rewritten in each form in turn. The two writes through TIniFile keep the file's
// encoding and CR lines, adding the new key with CRLF, and a later read returns the code-page
// value.
TEST_F(IniFileTest, EachFormIsReadAndWrittenThroughTheFile) {
  for (const Form form : kForms) {
    testenv::WriteFile(host("qzr2.ini"), InForm(form, "[Options]\rInstall=C:\\Alt\\\r"));
    win::TIniFile ini("C:\\app\\qzr2.ini");
    EXPECT_EQ(ini.ReadString("Options", "Install", ""), "C:\\Alt\\") << FormName(form);
    ini.WriteString("Options", "Install", "C:\\M\xFCller\\");
    ini.WriteString("Options", "Transparent", "1");
    EXPECT_EQ(testenv::ReadFile(host("qzr2.ini")),
              InForm(form, "[Options]\rInstall=C:\\M\u00fcller\\\rTransparent=1\r\n"))
        << FormName(form);
    EXPECT_EQ(ini.ReadString("Options", "Install", ""), "C:\\M\xFCller\\") << FormName(form);
  }
}

// Integers are written in decimal, with the sign for negatives, and booleans as 1 or 0. The
// existing "A" is replaced in place on its LF line.
TEST_F(IniFileTest, WritesKeepTheFileModeAndAttributes) {
  testenv::WriteFile(host("qzr2.ini"), "[Options]\nA=1\n");
  fs::permissions(host("qzr2.ini"), fs::perms(0640));
  // Returns false where the host cannot store the attribute, which gates the check below.
  const bool hidden = win::SetFileAttributes("C:\\app\\qzr2.ini", win::FILE_ATTRIBUTE_HIDDEN);
  win::TIniFile ini("C:\\app\\qzr2.ini");
  ini.WriteInteger("Options", "Color 1", 16777215);
  ini.WriteInteger("Options", "Neg", -5);
  ini.WriteBool("Options", "Transparent", true);
  ini.WriteBool("Options", "A", false);
  EXPECT_EQ(testenv::ReadFile(host("qzr2.ini")),
            "[Options]\nA=0\nColor 1=16777215\r\nNeg=-5\r\nTransparent=1\r\n");
  EXPECT_EQ(fs::status(host("qzr2.ini")).permissions(), fs::perms(0640));
  if (hidden) {  // only where the file system keeps extended attributes
    EXPECT_TRUE(win::GetFileAttributes("C:\\app\\qzr2.ini") & win::FILE_ATTRIBUTE_HIDDEN);
  }
  // The directory holds only the profile itself after the four writes.
  EXPECT_EQ(std::distance(fs::directory_iterator(driveC() / "app"), fs::directory_iterator()), 1)
      << "no scratch file stays behind";
}

// The first write creates the file. Once owner write permission is removed, the second write must
// raise with this exact message, leave the bytes unchanged and keep the earlier key readable.
TEST_F(IniFileTest, RefusedWriteKeepsEarlierKeysAndRaises) {
  win::TIniFile ini("C:\\app\\qzr2.ini");
  ini.WriteString("Options", "First", "1");
  const std::string before = testenv::ReadFile(host("qzr2.ini"));
  fs::permissions(host("qzr2.ini"), fs::perms::owner_write, fs::perm_options::remove);
  try {
    ini.WriteString("Options", "Second", "2");
    FAIL() << "a read-only file was written";
  } catch (const win::Exception& e) {
    EXPECT_EQ(e.Message(), "Unable to write to C:\\app\\qzr2.ini");
  }
  EXPECT_EQ(testenv::ReadFile(host("qzr2.ini")), before);
  EXPECT_EQ(ini.ReadString("Options", "First", ""), "1");
}

// Unwritable places and text that would alter the file's structure are refused with false. That
// text is a line break in a value, "=" in a key or "]" in a section.
TEST_F(IniFileTest, RefusedWhereTheFileCannotBeWritten) {
  fs::create_directories(driveC() / "locked");
  fs::permissions(driveC() / "locked", fs::perms::owner_write, fs::perm_options::remove);
  struct {
    const char* what;
    std::string section, key, value, file;
  } const cases[] = {
#ifndef _WIN32  // a folder's read-only attribute stops no new file on Windows
      {"read-only folder", "Options", "K", "v", "C:\\locked\\qzr2.ini"},
#endif
      {"missing folder", "Options", "K", "v", "C:\\missing\\qzr2.ini"},
      {"missing drive", "Options", "K", "v", "Q:\\qzr2.ini"},
      {"line break in a value", "Options", "K", "a\r\n[Evil]", "C:\\app\\qzr2.ini"},
      {"equals sign in a key", "Options", "K=x", "v", "C:\\app\\qzr2.ini"},
      {"bracket in a section", "Opt]ions", "K", "v", "C:\\app\\qzr2.ini"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(win::WritePrivateProfileString(c.section, c.key, c.value, c.file)) << c.what;
  }
  // No refused write may leave a file behind, whether in the locked folder or in C:\app.
  EXPECT_TRUE(fs::is_empty(driveC() / "locked"));
  EXPECT_FALSE(fs::exists(host("qzr2.ini")));
}

}  // namespace
