#include "platform/inifile.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string_view>
#include <vector>

#include "platform/exception.h"
#include "platform/host_file.h"
#include "platform/paths.h"

namespace win {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kNewLine = "\r\n";
constexpr std::string_view kBlanks = " \t\r";

// One line of the file: its text without the terminator, and where the terminator ends.
struct Line {
  std::size_t begin;
  std::size_t end;   // end of the text, before "\r\n" or "\n"
  std::size_t next;  // start of the following line
  bool terminated;
};

std::vector<Line> SplitLines(const std::string& text) {
  std::vector<Line> lines;
  std::size_t pos = 0;
  // A UTF-8 byte-order mark written by an editor is not part of the first line's text.
  if (text.starts_with("\xEF\xBB\xBF")) {
    pos = 3;
  }
  while (pos < text.size()) {
    const std::size_t newline = text.find('\n', pos);
    if (newline == std::string::npos) {
      lines.push_back({pos, text.size(), text.size(), false});
      break;
    }
    const std::size_t end = (newline > pos && text[newline - 1] == '\r') ? newline - 1 : newline;
    lines.push_back({pos, end, newline + 1, true});
    pos = newline + 1;
  }
  return lines;
}

std::string_view Trim(std::string_view s) {
  const std::size_t first = s.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) {
    return {};
  }
  return s.substr(first, s.find_last_not_of(kBlanks) - first + 1);
}

// Letter case of the Windows-1252 code page, which is what Windows compares names in.
unsigned char FoldCase(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) {
    return static_cast<unsigned char>(c - 0x20);
  }
  switch (c) {
    case 0x9A:
      return 0x8A;
    case 0x9C:
      return 0x8C;
    case 0x9E:
      return 0x8E;
    case 0xFF:
      return 0x9F;
    default:
      return c;
  }
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldCase(static_cast<unsigned char>(a[i])) != FoldCase(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// The name of a section line ("[name]"), or nothing for other lines.
std::optional<std::string_view> SectionName(std::string_view line) {
  line = Trim(line);
  if (!line.starts_with('[')) {
    return std::nullopt;
  }
  line.remove_prefix(1);
  return Trim(line.substr(0, line.find(']')));
}

// Windows takes a line without "=" as a key with an empty value.
std::string_view KeyName(std::string_view line) {
  return Trim(line.substr(0, line.find('=')));
}

struct SectionSpan {
  std::size_t header;  // index of the section line
  std::size_t end;     // index of the next section line, or the line count
};

std::optional<SectionSpan> FindSection(const std::string& text, const std::vector<Line>& lines,
                                       std::string_view section) {
  const std::string_view wanted = Trim(section);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto name =
        SectionName(std::string_view(text).substr(lines[i].begin, lines[i].end - lines[i].begin));
    if (name && SameName(*name, wanted)) {
      std::size_t end = i + 1;
      while (end < lines.size() && !SectionName(std::string_view(text).substr(
                                       lines[end].begin, lines[end].end - lines[end].begin))) {
        ++end;
      }
      return SectionSpan{i, end};
    }
  }
  return std::nullopt;
}

std::optional<std::size_t> FindKey(const std::string& text, const std::vector<Line>& lines,
                                   const SectionSpan& span, std::string_view key) {
  const std::string_view wanted = Trim(key);
  for (std::size_t i = span.header + 1; i < span.end; ++i) {
    const std::string_view line =
        std::string_view(text).substr(lines[i].begin, lines[i].end - lines[i].begin);
    if (!Trim(line).empty() && SameName(KeyName(line), wanted)) {
      return i;
    }
  }
  return std::nullopt;
}

bool BreaksLines(std::string_view s) {
  return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

bool IsWritable(const std::string& section, const std::string& key, const std::string& value) {
  const std::string_view name = Trim(key);
  return !BreaksLines(section) && section.find(']') == std::string::npos && !BreaksLines(key) &&
         !name.empty() && name.find('=') == std::string_view::npos && !name.starts_with('[') &&
         !BreaksLines(value);
}

// A profile of a few keys never comes near this; a larger file is damaged or not a profile,
// and reading it whole could exhaust the memory.
constexpr std::size_t kMaxProfileSize = 4 * 1024 * 1024;

}  // namespace

std::optional<std::string> FindProfileValue(const std::string& text, const std::string& section,
                                            const std::string& key) {
  const std::vector<Line> lines = SplitLines(text);
  const auto span = FindSection(text, lines, section);
  if (!span) {
    return std::nullopt;
  }
  const auto index = FindKey(text, lines, *span, key);
  if (!index) {
    return std::nullopt;
  }
  const std::string_view line =
      std::string_view(text).substr(lines[*index].begin, lines[*index].end - lines[*index].begin);
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) {
    return std::string();
  }
  std::string_view value = Trim(line.substr(equals + 1));
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return std::string(value);
}

std::string SetProfileValue(const std::string& text, const std::string& section,
                            const std::string& key, const std::string& value) {
  const std::vector<Line> lines = SplitLines(text);
  // Windows writes the key under the name the caller gives, so a key found as "install" is
  // rewritten as "Install"; the line keeps its own terminator.
  const std::string entry = key + "=" + value;
  const auto span = FindSection(text, lines, section);
  if (!span) {
    std::string out = text;
    if (!out.empty() && out.back() != '\n') {
      out += kNewLine;
    }
    return out + "[" + section + "]" + std::string(kNewLine) + entry + std::string(kNewLine);
  }
  if (const auto index = FindKey(text, lines, *span, key)) {
    const Line& line = lines[*index];
    return text.substr(0, line.begin) + entry + text.substr(line.end);
  }
  // After the last non-blank line of the section, so blank lines that part it from the next
  // section stay after the new key.
  std::size_t last = span->header;
  for (std::size_t i = span->header + 1; i < span->end; ++i) {
    if (!Trim(std::string_view(text).substr(lines[i].begin, lines[i].end - lines[i].begin))
             .empty()) {
      last = i;
    }
  }
  const Line& after = lines[last];
  std::string out = text.substr(0, after.next);
  if (!after.terminated) {
    out += kNewLine;
  }
  return out + entry + std::string(kNewLine) + text.substr(after.next);
}

std::string GetPrivateProfileString(const std::string& section, const std::string& key,
                                    const std::string& def, const std::string& fileName) {
  const auto host = ToHost(fileName);
  std::string text;
  if (!host || ReadRegularFile(*host, kMaxProfileSize, text) != ReadResult::Read) {
    return def;
  }
  return FindProfileValue(text, section, key).value_or(def);
}

bool WritePrivateProfileString(const std::string& section, const std::string& key,
                               const std::string& value, const std::string& fileName) {
  if (!IsWritable(section, key, value)) {
    return false;
  }
  const auto host = ToHost(fileName);
  if (!host || host->filename().empty()) {
    return false;
  }
  struct stat folder {};
  // Read-only is the owner's write bit, for the folder as for the file, whoever runs us.
  if (::stat(host->parent_path().c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode) ||
      (folder.st_mode & S_IWUSR) == 0) {
    return false;
  }
  struct stat old {};
  std::string text;
  bool keepAttributes = false;
  if (::lstat(host->c_str(), &old) == 0) {
    // A link at the file's name is replaced by the new file, and what it leads to stays as it
    // was. A pipe or device is no profile that could be edited.
    if (S_ISREG(old.st_mode)) {
      if ((old.st_mode & S_IWUSR) == 0 ||
          ReadRegularFile(*host, kMaxProfileSize, text, LinkRule::DoNotFollow) !=
              ReadResult::Read) {
        return false;
      }
      keepAttributes = true;
    } else if (!S_ISLNK(old.st_mode)) {
      return false;
    }
  } else if (errno != ENOENT) {
    return false;
  }
  return ReplaceFileContents(*host, SetProfileValue(text, section, key, value),
                             keepAttributes ? &old : nullptr);
}

std::string TIniFile::ReadString(const std::string& section, const std::string& ident,
                                 const std::string& def) const {
  return GetPrivateProfileString(section, ident, def, fileName_);
}

void TIniFile::WriteString(const std::string& section, const std::string& ident,
                           const std::string& value) {
  if (!WritePrivateProfileString(section, ident, value, fileName_)) {
    throw Exception("Unable to write to " + fileName_);
  }
}

void TIniFile::WriteInteger(const std::string& section, const std::string& ident, int value) {
  WriteString(section, ident, std::to_string(value));
}

void TIniFile::WriteBool(const std::string& section, const std::string& ident, bool value) {
  WriteString(section, ident, value ? "1" : "0");
}

}  // namespace win
