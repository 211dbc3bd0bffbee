// The command line's options, as Windows installers take them.
#include <gtest/gtest.h>

#include "cli/options.h"

namespace {

using cli::Display;

// Each row gives an argument list and the Options fields it must yield. The rows show that option
// names ignore case: /VERYSILENT before /SILENT still leaves VerySilent, /S also gives VerySilent,
// and /D= joins the separate arguments after it with blanks. Surrounding quotes come off a path, a
// bare /LOG gives an empty log name, and /? or --help sets help.
TEST(OptionsTest, ReadsEachOptionInAnyCase) {
  const struct {
    std::vector<std::string> arguments;
    Display display;
    bool uninstall;
    // An empty optional means the option was not given; for log it differs from the empty string
    // that a bare /LOG yields.
    std::optional<std::string> dir;
    std::optional<std::string> log;
    bool help;
  } cases[] = {
      {{}, Display::Wizard, false, {}, {}, false},
      {{"/SILENT"}, Display::Silent, false, {}, {}, false},
      {{"/verysilent"}, Display::VerySilent, false, {}, {}, false},
      {{"/VerySilent", "/Silent"}, Display::VerySilent, false, {}, {}, false},
      {{"/DIR=C:\\Apps\\Halvenor"}, Display::Wizard, false, "C:\\Apps\\Halvenor", {}, false},
      {{"/dir=\"C:\\My Apps\\Ü\"", "/SILENT"}, Display::Silent, false, "C:\\My Apps\\Ü", {}, false},
      // The uninstaller's wizard, as Wine's "Add/Remove Programs" starts it.
      {{"/UNINSTALL"}, Display::Wizard, true, {}, {}, false},
      {{"/uninstall", "/VERYSILENT", "/LOG=/tmp/x.log"},
       Display::VerySilent,
       true,
       {},
       "/tmp/x.log",
       false},
      {{"/Log=C:\\setup.log", "/silent"}, Display::Silent, false, {}, "C:\\setup.log", false},
      // The lines administrators type for Inno Setup and NSIS installers.
      {{"/VERYSILENT", "/SUPPRESSMSGBOXES", "/NORESTART", "/SP-", "/NOCANCEL"},
       Display::VerySilent,
       false,
       {},
       {},
       false},
      {{"/S", "/D=C:\\Program", "Files\\My", "Player"},
       Display::VerySilent,
       false,
       "C:\\Program Files\\My Player",
       {},
       false},
      {{"/silent", "/LOG"}, Display::Silent, false, {}, "", false},
      // NSIS's /D= wants no quotes; a path that has them means the same.
      {{"/S", "/D=\"C:\\Quoted Folder\""},
       Display::VerySilent,
       false,
       "C:\\Quoted Folder",
       {},
       false},
      {{"/?"}, Display::Wizard, false, {}, {}, true},
      {{"--help"}, Display::Wizard, false, {}, {}, true},
  };
  for (const auto& c : cases) {
    const auto parsed = cli::ParseOptions(c.arguments);
    // The streamed message is built only when the assertion fails, so std::get then finds the
    // BadOptions that is held. ASSERT also ends the whole test at the first case that fails, so
    // the cases after it go unchecked.
    ASSERT_TRUE(std::holds_alternative<cli::Options>(parsed))
        << std::get<cli::BadOptions>(parsed).message;
    const auto& options = std::get<cli::Options>(parsed);
    EXPECT_EQ(options.display, c.display);
    EXPECT_EQ(options.uninstall, c.uninstall);
    // Comparing optionals tells an absent value apart from a present one, so a stray /DIR= would
    // fail even on the Wizard cases.
    EXPECT_EQ(options.dir, c.dir);
    EXPECT_EQ(options.log, c.log);
    EXPECT_EQ(options.help, c.help);
  }
}

// Each row pairs a refused argument list with the exact message, compared character by character.
// Unknown tokens, paths without a drive, control characters, empty values and /DIR= after
// /UNINSTALL are all refused.
TEST(OptionsTest, RefusesWhatItDoesNotKnow) {
  const struct {
    std::vector<std::string> arguments;
    const char* message;
  } cases[] = {
      {{"/SS"}, "Unknown option: /SS"},
      {{"/DIR=relative\\dir"},
       "/DIR= needs a full Windows path with its drive, such as /DIR=\"C:\\Program "
       "Files\\Halvenor Player II\"; not: relative\\dir"},
      {{"/VERYSILENT", "/DIR=/tmp/x"},
       "/DIR= needs a full Windows path with its drive, such as /DIR=\"C:\\Program "
       "Files\\Halvenor Player II\"; not: /tmp/x"},
      {{"/S", "/D=\\Apps"},
       "/D= needs a full Windows path with its drive, such as /D=C:\\Program "
       "Files\\Halvenor Player II; not: \\Apps"},
      // "C:\Apps\new" after a shell or a YAML double-quoted string read its "\n".
      {{"/VERYSILENT", "/DIR=C:\\Apps\new"},
       "/DIR= holds a control character (a line break or a tab), which no Windows folder name "
       "has. A \"\\n\" in a folder name such as C:\\Apps\\new reaches the program as a line "
       "break when a shell or a YAML double-quoted string reads it; quote the path with single "
       "quotes."},
      {{"/SILENT", "extra"}, "Unknown option: extra"},
      {{"/DIR"}, "Unknown option: /DIR"},
      {{"/DIR="}, "/DIR= needs a folder."},
      {{"/LOG=\"\""}, "/LOG= needs a file."},
      {{"/UNINSTALL", "/DIR=C:\\x"},
       "/UNINSTALL takes no /DIR=: the removal reads the folder from qzr2.ini."},
  };
  for (const auto& c : cases) {
    const auto parsed = cli::ParseOptions(c.arguments);
    // On failure this prints the expected message, since the result holds no BadOptions to show.
    ASSERT_TRUE(std::holds_alternative<cli::BadOptions>(parsed)) << c.message;
    EXPECT_EQ(std::get<cli::BadOptions>(parsed).message, c.message);
  }
  // The usage text must at least name /VERYSILENT.
  EXPECT_NE(cli::Usage().find("/VERYSILENT"), std::string::npos);
}

}  // namespace
