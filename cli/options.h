// The command line of setup.exe, with the conventions of Windows installers: /SILENT,
// /VERYSILENT, /DIR="...", /UNINSTALL, /LOG="...", /? and --help. Options are case-insensitive.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace cli {

enum class Display {
  Wizard,      // no option that asks for an unattended run
  Silent,      // progress on the terminal, no wizard
  VerySilent,  // nothing but the messages on standard error
};

struct Options {
  Display display = Display::Wizard;
  bool uninstall = false;
  bool help = false;
  std::optional<std::string> dir;  // as given, UTF-8
  std::optional<std::string> log;  // as given, UTF-8
};

struct BadOptions {
  std::string message;
};

// The arguments after the program's name.
std::variant<Options, BadOptions> ParseOptions(const std::vector<std::string>& arguments);

// What /? prints.
std::string Usage();

}  // namespace cli
