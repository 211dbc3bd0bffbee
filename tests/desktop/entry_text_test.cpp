// The text rules of desktop entries, checked against GLib's reader of Exec lines as a peer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "desktop/entry_text.h"
#include "tests/desktop/entry_reader.h"
#include "tests/support/test_env.h"

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

namespace {

TEST(EntryText, ValuesEscapeWhatReadersWouldChange) {
  const struct {
    const char* text;
    const char* value;
  } cases[] = {
      {"Readme", "Readme"},
      {"C:\\Program Files\\x", "C:\\\\Program Files\\\\x"},
      {"two\nlines\tand\rreturn", "two\\nlines\\tand\\rreturn"},
      {"  padded  ", "\\s\\spadded\\s\\s"},
      {" ", "\\s"},
      {"100% \"$HOME\" Müller", "100% \"$HOME\" Müller"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(desktop::EscapeValue(c.text), c.value) << c.text;
    EXPECT_EQ(testdesktop::UnescapeValue(c.value), c.text) << c.value;
  }
}

TEST(EntryText, ExecArgumentsAreQuotedOnlyWhenTheyMustBe) {
  const struct {
    const char* argument;
    const char* quoted;
  } cases[] = {
      {"wine", "wine"},
      {"WINEPREFIX=/home/me/.wine", "WINEPREFIX=/home/me/.wine"},
      {"", "\"\""},
      {"C:\\x.exe", "\"C:\\\\x.exe\""},
      {"a b", "\"a b\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"$HOME`x`", "\"\\$HOME\\`x\\`\""},
      {"it's", "\"it's\""},
      {"a;b|c&d<e>f~g*h?i#j(k)", "\"a;b|c&d<e>f~g*h?i#j(k)\""},
      {"Müller", "Müller"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(desktop::QuoteExecArgument(c.argument), c.quoted) << c.argument;
  }
  // A percent sign is doubled after quoting, and the line is escaped as a string value last,
  // so a backslash inside quotes is written four times.
  EXPECT_EQ(desktop::ExecValue({"env", "WINEPREFIX=/p 100%", "wine", "C:\\a b\\x.exe"}),
            "env \"WINEPREFIX=/p 100%%\" wine \"C:\\\\\\\\a b\\\\\\\\x.exe\"");
}

TEST(EntryText, WindowsArgumentsSplitAsTheCRuntimeSplitsThem) {
  const struct {
    const char* line;
    Args argv;
  } cases[] = {
      {"", {}},
      {"   ", {}},
      {"/dump out.txt", {"/dump", "out.txt"}},
      {"  a\t b  ", {"a", "b"}},
      {"\"C:\\Program Files\\x\" y", {"C:\\Program Files\\x", "y"}},
      {"C:\\dir\\ x", {"C:\\dir\\", "x"}},
      {"\"C:\\dir\\\\\" x", {"C:\\dir\\", "x"}},
      {"a\\\"b", {"a\"b"}},
      {"a\\\\\\\"b", {"a\\\"b"}},
      {"\"\"", {""}},
      {"\"a \"\"quoted\"\" word\"", {"a \"quoted\" word"}},
      {"ab\"c d\"ef", {"abc def"}},
      {"\"unterminated arg", {"unterminated arg"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(desktop::SplitWindowsArguments(c.line), c.argv) << c.line;
  }
}

// GLib's launcher, an independent reader of Exec lines, starts a stand-in for "env" that
// writes down the arguments it was given.
TEST(EntryText, GLibStartsExactlyTheArgumentVector) {
  const testenv::TempDir tmp;
  const std::vector<Args> vectors = {
      {"env", "WINEPREFIX=/home/me/.wine", "wine",
       "C:\\Program Files\\Halvenor Player II\\qzr2.exe"},
      {"env", "WINEPREFIX=/tmp/a b/100% \"$x\"", "wine", "C:\\A\\\\B\\ \"q\" `c` $HOME %f ~ #"},
      {"env", "WINEPREFIX=/p", "wine", "C:\\Müller\\Тест\\x.exe", "", "/dump", "two words"},
      {"env", "WINEPREFIX=/p", "wine", "line\nbreak\ttab"},
  };
  for (const Args& argv : vectors) {
    const std::string exec = desktop::ExecValue(argv);
    EXPECT_EQ(testdesktop::LaunchWithGio(tmp.path(), exec), argv) << exec;
  }
}

}  // namespace
