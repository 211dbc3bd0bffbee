#include "cli/options.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace cli {

namespace {

std::string Upper(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return out;
}

// A value may arrive with its quotes when no shell took them away.
std::string Unquote(std::string_view value) {
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
    value = value.substr(1, value.size() - 2);
  }
  return std::string(value);
}

}  // namespace

std::variant<Options, BadOptions> ParseOptions(const std::vector<std::string>& arguments) {
  Options options;
  for (const std::string& argument : arguments) {
    const std::string upper = Upper(argument);
    const auto valueOf = [&](std::string_view name) -> std::optional<std::string> {
      if (upper.size() >= name.size() && std::string_view(upper).substr(0, name.size()) == name) {
        return Unquote(std::string_view(argument).substr(name.size()));
      }
      return std::nullopt;
    };
    if (upper == "/?" || upper == "--HELP" || upper == "/HELP") {
      options.help = true;
    } else if (upper == "/SILENT") {
      options.display = std::max(options.display, Display::Silent);
    } else if (upper == "/VERYSILENT") {
      options.display = Display::VerySilent;
    } else if (upper == "/UNINSTALL") {
      options.uninstall = true;
    } else if (auto dir = valueOf("/DIR=")) {
      if (dir->empty()) {
        return BadOptions{"/DIR= needs a folder."};
      }
      options.dir = *dir;
    } else if (auto log = valueOf("/LOG=")) {
      if (log->empty()) {
        return BadOptions{"/LOG= needs a file."};
      }
      options.log = *log;
    } else {
      return BadOptions{"Unknown option: " + argument};
    }
  }
  if (options.uninstall && options.dir) {
    return BadOptions{"/UNINSTALL takes no /DIR=: the removal reads the folder from qzr2.ini."};
  }
  // The removal has no wizard of its own on the command line: it runs as /SILENT asks.
  if (options.uninstall && options.display == Display::Wizard) {
    options.display = Display::Silent;
  }
  return options;
}

std::string Usage() {
  return "Usage: setup.exe [/SILENT | /VERYSILENT] [/DIR=\"C:\\folder\"] [/LOG=\"file\"]\n"
         "       setup.exe /UNINSTALL [/SILENT | /VERYSILENT] [/LOG=\"file\"]\n"
         "\n"
         "Without options the setup wizard starts; /DIR= and /LOG= apply to it too.\n"
         "  /SILENT      install without the wizard, with progress on the terminal\n"
         "  /VERYSILENT  install without the wizard and without progress\n"
         "  /DIR=\"...\"   the destination folder (default C:\\Program Files\\Halvenor Player II)\n"
         "  /UNINSTALL   remove the product; run the copy of setup.exe in its folder\n"
         "  /LOG=\"...\"   write every step to this file (a Windows path such as C:\\setup.log,\n"
         "               or a path of this system)\n"
         "  /?, --help   this text\n"
         "Messages go to standard error with their kind and are answered as their OK button.\n"
         "Options are case-insensitive.\n";
}

}  // namespace cli
