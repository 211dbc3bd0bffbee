/*
 * Turns setup.exe's command-line words into Options, or into a BadOptions message, and supplies
 * the usage text. Option names are matched on an upper-cased copy of each word, while values are
 * cut from the original word, so a folder keeps its case. The first unknown or invalid word ends
 * parsing with its message. /DIR= and /D= pass the same destination check: not empty, no control
 * characters, a drive-absolute path. /D= swallows every later word.
 */
#include "cli/options.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "platform/paths.h"
#include "product/product.h"

namespace cli {

namespace {

// Each byte goes through unsigned char, so bytes above 0x7F never reach toupper as negative
// values.
std::string Upper(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return out;
}

// A value may arrive with its quotes when no shell took them away.
std::string Unquote(std::string_view value) {
  // Removes one pair only, and only when both ends are quotes. "\"C:\\A\"" gives C:\A, "\"C:\\A"
  // stays as it is, and a lone quote of size 1 is kept.
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
    value = value.substr(1, value.size() - 2);
  }
  return std::string(value);
}

std::optional<BadOptions> CheckDestination(const std::string& option, const std::string& dir) {
  if (dir.empty()) {
    return BadOptions{option + " needs a folder."};
  }
  // Any byte below 0x20 is refused. The cast keeps UTF-8 bytes, 0x80 and above, from counting as
  // negative and being caught too.
  if (std::any_of(dir.begin(), dir.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x20; })) {
    return BadOptions{option +
                      " holds a control character (a line break or a tab), which no "
                      "Windows folder name has. A \"\\n\" in a folder name such as "
                      "C:\\Apps\\new reaches the program as a line break when a shell "
                      "or a YAML double-quoted string reads it; quote the path with "
                      "single quotes."};
  }
  // A path that fails the check is refused with an example. /D= gets the default destination
  // without quotes, /DIR= gets it in quotes.
  if (!win::IsDriveAbsolute(dir)) {
    // NSIS's /D= takes the rest of the line as it stands, without quotes.
    const std::string example = option == "/D="
                                    ? option + product::DefaultDestination
                                    : option + "\"" + product::DefaultDestination + "\"";
    return BadOptions{option + " needs a full Windows path with its drive, such as " + example +
                      "; not: " + dir};
  }
  return std::nullopt;
}

}  // namespace

// Words are handled in order. A repeated /DIR=, /D= or /LOG= overwrites the earlier value, and the
// first error returns at once without looking further.
std::variant<Options, BadOptions> ParseOptions(const std::vector<std::string>& arguments) {
  Options options;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    const std::string upper = Upper(argument);
    // The prefix is compared on the upper-cased word, but the value is cut from the original.
    // "/dir=c:\Apps" therefore yields c:\Apps with its case.
    const auto valueOf = [&](std::string_view name) -> std::optional<std::string> {
      if (upper.size() >= name.size() && std::string_view(upper).substr(0, name.size()) == name) {
        return Unquote(std::string_view(argument).substr(name.size()));
      }
      return std::nullopt;
    };
    if (upper == "/?" || upper == "--HELP" || upper == "/HELP") {
      options.help = true;
    } else if (upper == "/SILENT") {
      // Raised through std::max, so /SILENT never lowers a display already set higher in Display's
      // order.
      options.display = std::max(options.display, Display::Silent);
    } else if (upper == "/VERYSILENT" || upper == "/S") {
      options.display = Display::VerySilent;
    } else if (upper == "/UNINSTALL") {
      options.uninstall = true;
    } else if (upper == "/NOICONS") {
      options.noIcons = true;
    } else if (upper == "/SUPPRESSMSGBOXES" || upper == "/NORESTART" || upper == "/SP-" ||
               upper == "/NOCANCEL") {
      // Boxes are already answered as their OK button without the wizard; nothing here asks
      // for a restart, shows a "This will install..." prompt or offers a Cancel button.
    } else if (upper.starts_with("/D=")) {
      // NSIS's rule: the last option, the rest of the line as it stands, blanks included.
      std::string dir = argument.substr(3);
      // Rejoins the remaining words with single blanks, so the words "/D=C:\My" and "Apps" give
      // C:\My Apps, with runs of blanks collapsed. i ends at the size, which ends the outer loop
      // too.
      for (++i; i < arguments.size(); ++i) {
        dir += " " + arguments[i];
      }
      // NSIS wants no quotes; a path that came with them means the same, as no Windows name
      // holds a quote.
      dir = Unquote(dir);
      if (auto bad = CheckDestination("/D=", dir)) {
        return *bad;
      }
      options.dir = dir;
    } else if (auto dir = valueOf("/DIR=")) {
      if (auto bad = CheckDestination("/DIR=", *dir)) {
        return *bad;
      }
      options.dir = *dir;
    } else if (upper == "/LOG") {
      // An empty path marks /LOG given without a file. /LOG= with nothing after it is refused
      // below, so the two cases stay apart.
      options.log = "";
    } else if (auto log = valueOf("/LOG=")) {
      if (log->empty()) {
        return BadOptions{"/LOG= needs a file."};
      }
      options.log = *log;
    } else {
      return BadOptions{"Unknown option: " + argument};
    }
  }
  // Checked after the loop, so the order of /UNINSTALL and the folder option does not matter.
  if (options.uninstall && options.dir) {
    return BadOptions{"/UNINSTALL takes no /DIR=: the removal reads the folder from qzr2.ini."};
  }
  // /UNINSTALL alone opens the wizard at its removal page, as an uninstaller shows itself;
  // with /SILENT or /VERYSILENT it removes without one.
  return options;
}

// The default destination is spliced in from product::DefaultDestination, the same value that
// CheckDestination's example uses.
std::string Usage() {
  return "Usage: setup.exe [/SILENT | /VERYSILENT] [/DIR=\"C:\\folder\"] [/NOICONS] "
         "[/LOG[=\"file\"]]\n"
         "       setup.exe /UNINSTALL [/SILENT | /VERYSILENT] [/LOG[=\"file\"]]\n"
         "       setup.exe /S [/D=C:\\folder with blanks]\n"
         "\n"
         "Without options the setup wizard starts; /DIR=, /NOICONS and /LOG apply to it too.\n"
         "  /SILENT      install without the wizard, with progress on the terminal\n"
         "  /VERYSILENT  install without the wizard and without progress (also /S)\n"
         "  /DIR=\"...\"   the destination folder, a full Windows path with its drive\n"
         "               (default " +
         std::string(product::DefaultDestination) +
         ")\n"
         "  /D=...       the same, NSIS's way: the last option, the rest of the line, no quotes\n"
         "  /NOICONS     no program group, shortcuts or menu entries\n"
         "  /UNINSTALL   remove the product: the wizard at its removal page, or without it\n"
         "               with /SILENT or /VERYSILENT; run the copy of setup.exe in its folder\n"
         "  /LOG=\"...\"   write every step to this file (a Windows path such as C:\\setup.log,\n"
         "               or a path of this system); /LOG alone writes\n"
         "               \"Setup Log YYYY-MM-DD #NNN.txt\" in the Windows Temp folder\n"
         "  /SUPPRESSMSGBOXES, /NORESTART, /SP-, /NOCANCEL  accepted; without the wizard every\n"
         "               box is answered as its OK button, and nothing asks for a restart\n"
         "  /?, --help   this text\n"
         "Messages go to standard error with their kind and are answered as their OK button.\n"
         "Options are case-insensitive. Exit codes: 0 done, 1 bad options, 2 another setup\n"
         "program is running, 3 archive missing or unreadable, 4 folder not made, 5 a payload\n"
         "or copy failed, 6 not installed here, 7 an error ended the job, 8 stopped by a signal;\n"
         "whatever ended a job short of success, what it had changed was undone.\n";
}

}  // namespace cli
