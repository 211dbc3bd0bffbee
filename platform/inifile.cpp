#include "platform/inifile.h"

#include <sys/stat.h>

#include <filesystem>
#include <string_view>
#include <vector>

#include "platform/codepage.h"
#include "platform/exception.h"
#include "platform/host_file.h"
#include "platform/internal.h"
#include "platform/paths.h"
#include "platform/step_log.h"

namespace win {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kNewLine = "\r\n";
constexpr std::string_view kBlanks = " \t\r";

// One line of the file: its text without the terminator, and where the terminator ends.
struct Line {
  std::size_t begin;
  std::size_t end;   // end of the text, before its terminator
  std::size_t next;  // start of the following line
  bool terminated;
};

// Windows ends a line at CR LF, at LF, and at a CR alone.
std::vector<Line> SplitLines(std::string_view text) {
  std::vector<Line> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) {
      lines.push_back({pos, text.size(), text.size(), false});
      break;
    }
    const std::size_t next = text.compare(end, 2, "\r\n") == 0 ? end + 2 : end + 1;
    lines.push_back({pos, end, next, true});
    pos = next;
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

// How the file's characters are stored. Windows reads a file that begins with a UTF-16 LE or
// a UTF-8 byte-order mark as Unicode and writes it back in the same form; any other file holds
// the system code page.
enum class Encoding { Ansi, Utf8, Utf16Le };

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeMark = "\xFF\xFE";

// The file's text, one byte a character for the code page, and UTF-8 for a Unicode file, so
// that the line editing works on both alike. A UTF-16 unit without its partner is kept in the
// same three-byte form as any other unit, so that it is written back as it was read.
struct ProfileText {
  Encoding encoding = Encoding::Ansi;
  std::string text;
  std::string oddByte;  // the last byte of a UTF-16 file of odd length, kept as it stands

  // Names and values between the program's code page and the file's text.
  std::string FromAnsi(const std::string& ansi) const {
    return encoding == Encoding::Ansi ? ansi : AnsiToUtf8(ansi);
  }
  std::string ToAnsi(std::string_view s) const {
    return encoding == Encoding::Ansi ? std::string(s) : Utf8ToAnsi(s);
  }
  // Whether a name in the file is the wanted name, given in the code page. Windows compares
  // names in the code page's letter case; a Unicode name that the code page cannot spell is
  // not the name of any request.
  bool SameName(std::string_view inFile, std::string_view wanted) const {
    if (encoding == Encoding::Ansi) {
      return detail::EqualNoCase(inFile, wanted);
    }
    const std::string ansi = Utf8ToAnsi(inFile);
    return AnsiToUtf8(ansi) == inFile && detail::EqualNoCase(ansi, wanted);
  }
};

void AppendUtf16Le(std::string& out, char16_t unit) {
  out += static_cast<char>(unit & 0xFF);
  out += static_cast<char>(unit >> 8);
}

std::string Utf16LeToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  const auto unitAt = [&bytes](std::size_t i) {
    return static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                 static_cast<unsigned char>(bytes[i + 1]) << 8);
  };
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const char16_t unit = unitAt(i);
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < bytes.size()) {
      const char16_t low = unitAt(i + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        detail::AppendUtf8(out, 0x10000 + ((char32_t{unit} - 0xD800) << 10) + (low - 0xDC00));
        i += 2;
        continue;
      }
    }
    detail::AppendUtf8(out, unit);
  }
  return out;
}

// The text of a Unicode file back to UTF-16 LE. Everything in it came from a UTF-16 file or
// from the code page, so each sequence is whole; a stray byte would be written as "?".
std::string Utf8ToUtf16Le(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (std::size_t i = 0; i < text.size();) {
    // A lone UTF-16 unit was kept in its three-byte form, and goes back as that unit.
    const std::optional<char32_t> cp = detail::DecodeUtf8(text, i, true);
    if (!cp) {
      AppendUtf16Le(out, u'?');
      continue;
    }
    if (*cp >= 0x10000) {
      AppendUtf16Le(out, static_cast<char16_t>(0xD800 + ((*cp - 0x10000) >> 10)));
      AppendUtf16Le(out, static_cast<char16_t>(0xDC00 + ((*cp - 0x10000) & 0x3FF)));
    } else {
      AppendUtf16Le(out, static_cast<char16_t>(*cp));
    }
  }
  return out;
}

ProfileText Decode(const std::string& bytes) {
  ProfileText decoded;
  if (bytes.starts_with(kUtf16LeMark)) {
    decoded.encoding = Encoding::Utf16Le;
    const std::string_view units = std::string_view(bytes).substr(kUtf16LeMark.size());
    decoded.text = Utf16LeToUtf8(units);
    if (units.size() % 2 != 0) {
      decoded.oddByte = units.substr(units.size() - 1);
    }
  } else if (bytes.starts_with(kUtf8Mark)) {
    decoded.encoding = Encoding::Utf8;
    decoded.text = bytes.substr(kUtf8Mark.size());
  } else {
    decoded.text = bytes;
  }
  return decoded;
}

std::string Encode(const ProfileText& profile) {
  switch (profile.encoding) {
    case Encoding::Utf16Le:
      return std::string(kUtf16LeMark) + Utf8ToUtf16Le(profile.text) + profile.oddByte;
    case Encoding::Utf8:
      return std::string(kUtf8Mark) + profile.text;
    case Encoding::Ansi:
      break;
  }
  return profile.text;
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

std::string_view LineText(std::string_view text, const Line& line) {
  return text.substr(line.begin, line.end - line.begin);
}

std::optional<SectionSpan> FindSection(const ProfileText& profile, const std::vector<Line>& lines,
                                       std::string_view section) {
  const std::string_view wanted = Trim(section);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto name = SectionName(LineText(profile.text, lines[i]));
    if (name && profile.SameName(*name, wanted)) {
      std::size_t end = i + 1;
      while (end < lines.size() && !SectionName(LineText(profile.text, lines[end]))) {
        ++end;
      }
      return SectionSpan{i, end};
    }
  }
  return std::nullopt;
}

std::optional<std::size_t> FindKey(const ProfileText& profile, const std::vector<Line>& lines,
                                   const SectionSpan& span, std::string_view key) {
  const std::string_view wanted = Trim(key);
  for (std::size_t i = span.header + 1; i < span.end; ++i) {
    const std::string_view line = LineText(profile.text, lines[i]);
    if (!Trim(line).empty() && profile.SameName(KeyName(line), wanted)) {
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

std::optional<std::string> FindProfileValue(const std::string& bytes, const std::string& section,
                                            const std::string& key) {
  const ProfileText profile = Decode(bytes);
  const std::vector<Line> lines = SplitLines(profile.text);
  const auto span = FindSection(profile, lines, section);
  if (!span) {
    return std::nullopt;
  }
  const auto index = FindKey(profile, lines, *span, key);
  if (!index) {
    return std::nullopt;
  }
  const std::string_view line = LineText(profile.text, lines[*index]);
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) {
    return std::string();
  }
  std::string_view value = Trim(line.substr(equals + 1));
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return profile.ToAnsi(value);
}

std::string SetProfileValue(const std::string& bytes, const std::string& section,
                            const std::string& key, const std::string& value) {
  ProfileText profile = Decode(bytes);
  const std::string& text = profile.text;
  const std::vector<Line> lines = SplitLines(text);
  // Windows writes the key under the name the caller gives, so a key found as "install" is
  // rewritten as "Install"; the line keeps its own terminator.
  const std::string entry = profile.FromAnsi(key + "=" + value);
  const std::string newLine(kNewLine);
  std::string out;
  const auto span = FindSection(profile, lines, section);
  if (!span) {
    out = text;
    if (!out.empty() && out.back() != '\n' && out.back() != '\r') {
      out += newLine;
    }
    out += profile.FromAnsi("[" + section + "]") + newLine + entry + newLine;
  } else if (const auto index = FindKey(profile, lines, *span, key)) {
    const Line& line = lines[*index];
    out = text.substr(0, line.begin) + entry + text.substr(line.end);
  } else {
    // After the last non-blank line of the section, so blank lines that part it from the next
    // section stay after the new key.
    std::size_t last = span->header;
    for (std::size_t i = span->header + 1; i < span->end; ++i) {
      if (!Trim(LineText(text, lines[i])).empty()) {
        last = i;
      }
    }
    const Line& after = lines[last];
    out = text.substr(0, after.next);
    if (!after.terminated) {
      out += newLine;
    }
    out += entry + newLine + text.substr(after.next);
  }
  profile.text = std::move(out);
  return Encode(profile);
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
  struct stat old {};
  std::string text;
  bool keepAttributes = false;
  switch (detail::ExamineWriteSpot(*host, old)) {
    case detail::WriteSpot::File:
      if (ReadRegularFile(*host, kMaxProfileSize, text, LinkRule::DoNotFollow) !=
          ReadResult::Read) {
        return false;
      }
      keepAttributes = true;
      break;
    case detail::WriteSpot::Free:
    case detail::WriteSpot::Link:
      // A link at the file's name is replaced by the new file, and what it leads to stays as
      // it was.
      break;
    case detail::WriteSpot::NoFolder:
    case detail::WriteSpot::FolderReadOnly:
    case detail::WriteSpot::FileReadOnly:
    case detail::WriteSpot::NotAFile:  // a pipe or device is no profile that could be edited
    case detail::WriteSpot::Unknown:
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
  if (WritePrivateProfileString(section, ident, value, fileName_)) {
    LogStep("Set [" + section + "] " + ident + "=" + value + " in " + GetFullPathName(fileName_));
  } else {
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
