// Reading product.ini: a small INI dialect (sections, "key = value", "#" comments) kept
// strict, because a typo here would otherwise ship as a broken installer.
#include "tools/product.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>

#include "platform/codepage.h"
#include "product/product.h"
#include "tools/build_error.h"

namespace fs = std::filesystem;

namespace mkdist {

namespace {

// The payloads that the setup program unpacks, and the names its later steps rely on
// (renames, shortcuts, removal). The name of "qzr2" is the vendor's, within "qzr*".
constexpr const auto& kExpectedPayloads = product::Payloads;

// Strips blanks, tabs and carriage returns at both ends, so a file with CRLF line ends reads like
// one with LF; a line of blanks alone gives "".
std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) {
    return {};
  }
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// ASCII only: bytes outside 'A'..'Z', including those of UTF-8 sequences, stay as they are. Keys,
// section names and target names pass through it, so they compare without regard to ASCII case.
std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return text;
}

// The program holds its texts in Windows-1252.
constexpr unsigned kTextCodePage = 1252;

// Converts one value to the program's code page or stops the build. On failure, an unplaced U+FFFD
// is taken to mean the input was not valid UTF-8, and any other character is named by its code,
// e.g. "U+0100".
std::string Utf8ToCp1252(const std::string& utf8, const std::string& where) {
  char32_t unplaced = 0;
  if (std::optional<std::string> text = win::Utf8ToCodePage(utf8, kTextCodePage, &unplaced)) {
    return *text;
  }
  if (unplaced == 0xFFFD) {
    throw BuildError(where + ": the text is not valid UTF-8");
  }
  char code[16];
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(unplaced));
  throw BuildError(where + ": the character " + code + " has no place in Windows-" +
                   std::to_string(kTextCodePage));
}

// Knows exactly two escapes, "\n" for a line break and "\\" for one backslash. Any other pair, or
// a lone backslash at the end, is an error, so "C:\temp" must be written "C:\\temp".
std::string Unescape(const std::string& value, const std::string& where) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\') {
      out += value[i];
      continue;
    }
    if (i + 1 < value.size() && value[i + 1] == 'n') {
      out += '\n';
    } else if (i + 1 < value.size() && value[i + 1] == '\\') {
      out += '\\';
    } else {
      throw BuildError(where + ": a backslash must be followed by \"n\" or another backslash");
    }
    ++i;
  }
  return out;
}

struct Section {
  std::string name;
  int line = 0;
  std::map<std::string, std::pair<std::string, int>> values;  // lower-case key -> value, line
};

// Reads the file line by line into sections, in file order. Comment lines begin with "#" or ";"
// after trimming, and nothing after a value is a comment, so "key = a # b" gives "a # b". A line
// is split at its first "=", so a value may itself hold "=". Keys are lower-cased and unique
// within a section, but a section name may recur, and LoadProduct decides what a repeat means.
std::vector<Section> ParseIni(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    throw BuildError(file.string() + ": cannot be read");
  }
  std::vector<Section> sections;
  std::string raw;
  int number = 0;
  while (std::getline(in, raw)) {
    ++number;
    const std::string where = file.string() + ":" + std::to_string(number);
    const std::string line = Trim(raw);
    if (line.empty() || line[0] == '#' || line[0] == ';') {
      continue;
    }
    if (line.front() == '[') {
      if (line.back() != ']') {
        throw BuildError(where + ": a section line must end in \"]\"");
      }
      // The name between the brackets is trimmed, so "[ product ]" names "product"; "[]" gives an
      // empty name, which LoadProduct refuses as an unknown section.
      sections.push_back({Trim(line.substr(1, line.size() - 2)), number, {}});
      continue;
    }
    const auto equals = line.find('=');
    if (equals == std::string::npos) {
      throw BuildError(where + ": expected \"key = value\"");
    }
    if (sections.empty()) {
      throw BuildError(where + ": a value before the first section");
    }
    const std::string key = Lower(Trim(line.substr(0, equals)));
    const std::string value = Trim(line.substr(equals + 1));
    if (!sections.back().values.emplace(key, std::make_pair(value, number)).second) {
      throw BuildError(where + ": \"" + key + "\" is given twice");
    }
  }
  return sections;
}

// Takes a required key out of the section.
std::pair<std::string, std::string> TakeValue(Section& section, const fs::path& file,
                                              const std::string& key) {
  auto it = section.values.find(key);
  if (it == section.values.end()) {
    throw BuildError(file.string() + ":" + std::to_string(section.line) + ": section [" +
                     section.name + "] lacks \"" + key + "\"");
  }
  const std::string where = file.string() + ":" + std::to_string(it->second.second) + ": " + key;
  // Unescape runs on the UTF-8 text before conversion. The returned where lets later checks name
  // the same line and key.
  auto result = std::make_pair(Utf8ToCp1252(Unescape(it->second.first, where), where), where);
  // Erasing the key leaves in the section only what has not been taken yet.
  section.values.erase(it);
  // Checked after conversion, on the bytes the program holds; Unescape makes no zero byte, so one
  // can come only from the file itself.
  if (result.first.find('\0') != std::string::npos) {
    throw BuildError(where + ": the text holds a zero byte");
  }
  return result;
}

// Unknown keys are refused before missing ones, so that a misspelt key is named as such.
// Takes an optional key out of the section as UTF-8, checked to be a text of one line that the
// program's code page holds; "" when it is not there.
std::string TakeOptionalText(Section& section, const fs::path& file, const std::string& key) {
  auto it = section.values.find(key);
  if (it == section.values.end()) {
    return "";
  }
  const std::string where = file.string() + ":" + std::to_string(it->second.second) + ": " + key;
  std::string text = Unescape(it->second.first, where);
  section.values.erase(it);
  // Here the conversion is only a check: its result is dropped, and the text is returned in UTF-8.
  Utf8ToCp1252(text, where);
  // Every byte below 0x20 counts, so a "\n" escape, which Unescape turns into a line break, is
  // refused here. Bytes from 0x80 up pass, because of the unsigned cast.
  if (std::any_of(text.begin(), text.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x20; })) {
    throw BuildError(where + ": the text holds a control character");
  }
  return text;
}

// Keys are already lower-case from ParseIni, so the known names must be lower-case too. The
// unknown key reported is the first in the map's alphabetical order, not the first in the file.
void RejectUnknownKeys(const Section& section, const fs::path& file,
                       std::initializer_list<const char*> known) {
  for (const auto& [key, value] : section.values) {
    if (std::find(known.begin(), known.end(), key) == known.end()) {
      throw BuildError(file.string() + ":" + std::to_string(value.second) + ": unknown key \"" +
                       key + "\" in [" + section.name + "]");
    }
  }
}

// The program holds each text as a stored form of a fixed size; the plain text has to fit it.
void CheckStoredSize(const std::string& text, std::size_t hexDigits, const std::string& where) {
  if (StoredHexDigits(text.size()) == hexDigits) {
    return;
  }
  // low is the shortest text with at least hexDigits digits, and high the longest with exactly
  // that many. For 96 digits that is 4 to 11 characters, so a 12-character archive password, whose
  // stored form has 112 digits, is told it takes 4 to 11.
  std::size_t low = 0;
  while (StoredHexDigits(low) < hexDigits) {
    ++low;
  }
  std::size_t high = low;
  while (StoredHexDigits(high + 1) == hexDigits) {
    ++high;
  }
  throw BuildError(
      where + ": " + std::to_string(text.size()) + " characters give a stored form of " +
      std::to_string(StoredHexDigits(text.size())) + " hex digits, but the program holds " +
      std::to_string(hexDigits) + ", which takes " + std::to_string(low) + " to " +
      std::to_string(high) + " characters");
}

void CheckIpv4(const std::string& text, const std::string& where) {
  int parts = 0;
  std::size_t i = 0;
  while (true) {
    std::size_t digits = 0;
    int value = 0;
    // The digits < 4 bound stops reading at a fourth digit, so a run such as "1234" fails as too
    // long and value cannot grow without limit.
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 4) {
      value = value * 10 + (text[i] - '0');
      ++i;
      ++digits;
    }
    if (digits == 0 || digits > 3 || value > 255) {
      break;
    }
    ++parts;
    if (parts == 4 && i == text.size()) {
      return;
    }
    if (parts == 4 || i >= text.size() || text[i] != '.') {
      break;
    }
    ++i;
  }
  throw BuildError(where + ": \"" + text + "\" is not a dotted-decimal IPv4 address");
}

// Takes up to three decimal digits from 0 to 255. Signs, blanks and hex are refused, since any
// byte other than a digit fails the test.
int ParseFolderCode(const std::string& text, const std::string& where) {
  if (text.empty() || text.size() > 3 ||
      text.find_first_not_of("0123456789") != std::string::npos || std::stoi(text) > 255) {
    throw BuildError(where + ": \"" + text + "\" is not a folder code from 0 to 255");
  }
  return std::stoi(text);
}

}  // namespace

void CheckTargetName(const std::string& name, const std::string& what) {
  if (name.empty() || name.size() > 255) {
    throw BuildError(what + ": a file name in a payload has 1 to 255 characters, not " +
                     std::to_string(name.size()));
  }
  if (name == "." || name == "..") {
    throw BuildError(what + ": \"" + name + "\" names a folder, not a file");
  }
  // Any byte below 0x20 is refused along with the listed characters, while bytes from 0x80 up, the
  // upper half of Windows-1252, pass.
  for (char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos) {
      throw BuildError(what + ": \"" + name +
                       "\" holds a character that a Windows file name cannot (a path "
                       "separator, drive colon, wildcard or control character)");
    }
  }
  if (name.back() == ' ' || name.back() == '.') {
    throw BuildError(what + ": \"" + name + "\" ends in a blank or a dot, which Windows drops");
  }
}

// Walks the sections in file order: the single [product] section gives the texts, and each
// "[payload NAME]" section gives one manifest entry. The returned payloads follow the order of
// kExpectedPayloads, not of the file, and every one of them must be present.
Product LoadProduct(const fs::path& dir) {
  const fs::path file = dir / "product.ini";
  std::vector<Section> sections = ParseIni(file);
  Product product;
  bool haveProduct = false;
  std::map<std::string, PayloadEntry> payloads;
  for (Section& section : sections) {
    const std::string where = file.string() + ":" + std::to_string(section.line);
    if (Lower(section.name) == "product") {
      if (haveProduct) {
        throw BuildError(where + ": [product] is given twice");
      }
      haveProduct = true;
      // Every known key is still in the section at this point, so only a key outside this list can
      // fail here.
      RejectUnknownKeys(
          section, file,
          {"archive password", "payload pass phrase", "completion message", "failure message",
           "unpack failure message", "vserver name", "publisher", "about url"});
      std::string at;
      std::tie(product.archivePassword, at) = TakeValue(section, file, "archive password");
      CheckStoredSize(product.archivePassword, 96, at);
      std::tie(product.payloadPassPhrase, at) = TakeValue(section, file, "payload pass phrase");
      // Its stored form must fit the 1023 digits that DecryptText reads.
      if (product.payloadPassPhrase.empty() ||
          StoredHexDigits(product.payloadPassPhrase.size()) > 1023) {
        // 1023 digits allow at most 467 characters: StoredHexDigits(467) is 1008, and 468 gives
        // 1024.
        throw BuildError(at + ": the payload pass phrase needs 1 to 467 characters");
      }
      std::tie(product.completionMessage, at) = TakeValue(section, file, "completion message");
      CheckStoredSize(product.completionMessage, 368, at);
      std::tie(product.failureMessage, at) = TakeValue(section, file, "failure message");
      CheckStoredSize(product.failureMessage, 128, at);
      std::tie(product.unpackFailureMessage, at) =
          TakeValue(section, file, "unpack failure message");
      CheckStoredSize(product.unpackFailureMessage, 112, at);
      std::tie(product.vserverName, at) = TakeValue(section, file, "vserver name");
      CheckIpv4(product.vserverName, at);
      product.publisher = TakeOptionalText(section, file, "publisher");
      product.aboutUrl = TakeOptionalText(section, file, "about url");
      if (!product.aboutUrl.empty() && !product.aboutUrl.starts_with("http://") &&
          !product.aboutUrl.starts_with("https://")) {
        throw BuildError(file.string() + ": about url: \"" + product.aboutUrl +
                         "\" is no http:// or https:// address");
      }
      continue;
    }
    const std::string prefix = "payload ";
    if (Lower(section.name).rfind(prefix, 0) != 0) {
      throw BuildError(where + ": unknown section [" + section.name + "]");
    }
    PayloadEntry entry;
    // The section name matches "payload " without regard to case, so "[PAYLOAD X]" reads like
    // "[payload X]". The base name X is trimmed but keeps its case, and it must equal an expected
    // base name exactly.
    entry.baseName = Trim(section.name.substr(prefix.size()));
    const product::Payload* expected = nullptr;
    for (const auto& candidate : kExpectedPayloads) {
      if (entry.baseName == candidate.baseName) {
        expected = &candidate;
      }
    }
    if (!expected) {
      throw BuildError(where + ": \"" + entry.baseName +
                       "\" is not one of the ten payloads that the program unpacks");
    }
    if (payloads.count(entry.baseName)) {
      throw BuildError(where + ": [payload " + entry.baseName + "] is given twice");
    }
    RejectUnknownKeys(section, file, {"file", "folder", "name"});
    auto [fileName, fileAt] = TakeValue(section, file, "file");
    // Resolved against the product directory. It must be a regular file now, though it is read
    // only when a payload is written.
    entry.file = dir / fileName;
    std::error_code ec;
    if (!fs::is_regular_file(entry.file, ec)) {
      throw BuildError(fileAt + ": the product file " + entry.file.string() + " is missing");
    }
    auto [code, codeAt] = TakeValue(section, file, "folder");
    entry.folderCode = ParseFolderCode(code, codeAt);
    auto [name, nameAt] = TakeValue(section, file, "name");
    CheckTargetName(name, nameAt);
    // A fixed target name is compared with the lower-cased name from the file, while the entry
    // keeps the name as written. An entry with no fixed name must begin with VendorNamePrefix,
    // also tested on the lower-cased name.
    if (expected->targetName && Lower(name) != expected->targetName) {
      throw BuildError(nameAt + ": the program expects \"" + entry.baseName + "\" to install \"" +
                       expected->targetName + "\", not \"" + name + "\"");
    }
    if (!expected->targetName && Lower(name).rfind(product::VendorNamePrefix, 0) != 0) {
      throw BuildError(nameAt + ": the name must begin with \"" + product::VendorNamePrefix +
                       "\", or the removal misses it");
    }
    entry.targetName = name;
    payloads.emplace(entry.baseName, std::move(entry));
  }
  if (!haveProduct) {
    throw BuildError(file.string() + ": the section [product] is missing");
  }
  // Every absent payload is collected, so a single error names them all, e.g. "lacks the payloads
  // a, b".
  std::string missing;
  for (const auto& candidate : kExpectedPayloads) {
    auto it = payloads.find(candidate.baseName);
    if (it == payloads.end()) {
      missing += std::string(missing.empty() ? "" : ", ") + candidate.baseName;
    } else {
      product.payloads.push_back(std::move(it->second));
    }
  }
  if (!missing.empty()) {
    throw BuildError(file.string() + ": the manifest lacks the payloads " + missing);
  }
  return product;
}

}  // namespace mkdist
