#include "desktop/entry_text.h"

namespace desktop {

std::string EscapeValue(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const std::size_t first = text.find_first_not_of(' ');
  const std::size_t last = text.find_last_not_of(' ');
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case ' ':
        out += (first == std::string_view::npos || i < first || i > last) ? "\\s" : " ";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string QuoteExecArgument(std::string_view argument) {
  static constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
  if (!argument.empty() && argument.find_first_of(kReserved) == std::string_view::npos) {
    return std::string(argument);
  }
  std::string out = "\"";
  for (const char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') {
      out += '\\';
    }
    out += c;
  }
  out += '"';
  return out;
}

std::string ExecValue(const std::vector<std::string>& argv) {
  std::string line;
  for (const std::string& argument : argv) {
    if (!line.empty()) {
      line += ' ';
    }
    for (const char c : QuoteExecArgument(argument)) {
      line += c;
      if (c == '%') {
        line += '%';
      }
    }
  }
  return EscapeValue(line);
}

std::vector<std::string> SplitWindowsArguments(std::string_view arguments) {
  std::vector<std::string> argv;
  std::string current;
  bool inArgument = false;
  bool quoted = false;
  for (std::size_t i = 0; i < arguments.size();) {
    const char c = arguments[i];
    if ((c == ' ' || c == '\t') && !quoted) {
      if (inArgument) {
        argv.push_back(std::move(current));
        current.clear();
        inArgument = false;
      }
      ++i;
      continue;
    }
    inArgument = true;
    if (c == '\\') {
      std::size_t count = 0;
      while (i < arguments.size() && arguments[i] == '\\') {
        ++count;
        ++i;
      }
      if (i < arguments.size() && arguments[i] == '"') {
        current.append(count / 2, '\\');
        if (count % 2 == 1) {
          current += '"';
          ++i;
        }
      } else {
        current.append(count, '\\');
      }
      continue;
    }
    if (c == '"') {
      if (quoted && i + 1 < arguments.size() && arguments[i + 1] == '"') {
        current += '"';
        i += 2;
        continue;
      }
      quoted = !quoted;
      ++i;
      continue;
    }
    current += c;
    ++i;
  }
  if (inArgument) {
    argv.push_back(std::move(current));
  }
  return argv;
}

}  // namespace desktop
