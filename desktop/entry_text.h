// The text rules of .desktop files as launchers read them: escaped values and the quoted
// argument vector of an Exec key.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace desktop {

// A value of type string or localestring: backslash, line feed, tab and carriage return
// escaped, and blanks at either end kept as "\s", which readers would otherwise trim.
std::string EscapeValue(std::string_view text);

// One argument of an Exec key, before the value's own escaping: quoted in whole when it holds
// a reserved character (or is empty), with ", `, $ and \ escaped inside the quotes.
std::string QuoteExecArgument(std::string_view argument);

// The value of an Exec key (escaped as a string value) that starts exactly this argument
// vector; "%" is doubled, so no argument is taken for a field code.
std::string ExecValue(const std::vector<std::string>& argv);

// A Windows command-line tail split into arguments by the rules of the C runtime's parser
// (quotes group, backslashes escape only before a quote), so that Wine, which quotes each
// argument back into one command line, hands the program what the shortcut gave it.
std::vector<std::string> SplitWindowsArguments(std::string_view arguments);

}  // namespace desktop
