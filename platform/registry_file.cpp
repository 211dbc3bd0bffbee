#include "platform/registry_file.h"

#include <array>
#include <cstdio>

#include "platform/codepage.h"
#include "platform/wine_registry.h"

namespace win {

namespace regfile {

namespace {

constexpr std::u16string_view kHeader = u"Windows Registry Editor Version 5.00";
// The hives by the names that registry files give them.
constexpr std::array<std::u16string_view, 5> kHives = {u"HKEY_LOCAL_MACHINE", u"HKEY_CURRENT_USER",
                                                       u"HKEY_CLASSES_ROOT", u"HKEY_USERS",
                                                       u"HKEY_CURRENT_CONFIG"};
// Hex bytes go on to a new line, as the registry editor wraps them, past this column.
constexpr std::size_t kWrapColumn = 76;

char16_t Folded(char16_t c) {
  return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

bool SameName(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Folded(a[i]) != Folded(b[i])) {
      return false;
    }
  }
  return true;
}

std::u16string Ascii(std::string_view text) {
  return std::u16string(text.begin(), text.end());
}

// Names and texts quote "\" and '"'; a line break in a name is written as Wine's editor writes
// it, so that the line stays one.
std::u16string Quoted(std::u16string_view text) {
  std::u16string out = u"\"";
  for (const char16_t c : text) {
    if (c == u'\\' || c == u'"') {
      out += u'\\';
      out += c;
    } else if (c == u'\n') {
      out += u"\\n";
    } else if (c == u'\r') {
      out += u"\\r";
    } else {
      out += c;
    }
  }
  return out + u"\"";
}

std::u16string UnitsOf(std::string_view data) {
  std::u16string units;
  for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
    units += static_cast<char16_t>(static_cast<unsigned char>(data[i]) |
                                   static_cast<unsigned char>(data[i + 1]) << 8);
  }
  return units;
}

// A REG_SZ's bytes that the quoted form gives back exactly: a text without control characters
// and its one final NUL.
std::optional<std::u16string> QuotableText(std::string_view data) {
  if (data.size() < 2 || data.size() % 2 != 0) {
    return std::nullopt;
  }
  std::u16string units = UnitsOf(data);
  if (units.back() != 0) {
    return std::nullopt;
  }
  units.pop_back();
  for (const char16_t c : units) {
    if (c < 0x20) {
      return std::nullopt;
    }
  }
  return units;
}

void AppendHex(std::u16string& line, std::u16string& out, std::string_view data) {
  static const char kDigits[] = "0123456789abcdef";
  for (std::size_t i = 0; i < data.size(); ++i) {
    const auto b = static_cast<unsigned char>(data[i]);
    line += static_cast<char16_t>(kDigits[b >> 4]);
    line += static_cast<char16_t>(kDigits[b & 0x0F]);
    if (i + 1 < data.size()) {
      line += u',';
      if (line.size() > kWrapColumn) {
        out += line + u"\\\r\n";
        line = u"  ";
      }
    }
  }
}

std::u16string ValueLine(const Value& value) {
  std::u16string line = value.name.empty() ? u"@" : Quoted(value.name);
  line += u'=';
  if (value.type == kText) {
    if (const auto text = QuotableText(value.data)) {
      return line + Quoted(*text) + u"\r\n";
    }
  }
  if (value.type == kNumber && value.data.size() == 4) {
    const auto* b = reinterpret_cast<const unsigned char*>(value.data.data());
    char number[16];
    std::snprintf(number, sizeof number, "dword:%02x%02x%02x%02x", b[3], b[2], b[1], b[0]);
    return line + Ascii(number) + u"\r\n";
  }
  if (value.type == kBinary) {
    line += u"hex:";
  } else {
    char type[24];
    std::snprintf(type, sizeof type, "hex(%x):", static_cast<unsigned>(value.type));
    line += Ascii(type);
  }
  std::u16string out;
  AppendHex(line, out, value.data);
  return out + line + u"\r\n";
}

// The reader: logical lines of the file, with their numbers for what it says.
class Reader {
 public:
  explicit Reader(std::u16string text) : text_(std::move(text)) {}

  bool Next(std::u16string& line) {
    if (at_ >= text_.size()) {
      return false;
    }
    std::size_t end = text_.find(u'\n', at_);
    if (end == std::u16string::npos) {
      end = text_.size();
    }
    line = text_.substr(at_, end - at_);
    if (!line.empty() && line.back() == u'\r') {
      line.pop_back();
    }
    at_ = end + 1;
    ++number_;
    return true;
  }
  int number() const { return number_; }

 private:
  std::u16string text_;
  std::size_t at_ = 0;
  int number_ = 0;
};

bool IsBlank(char16_t c) {
  return c == u' ' || c == u'\t';
}

std::u16string_view Trimmed(std::u16string_view text) {
  while (!text.empty() && IsBlank(text.front())) {
    text.remove_prefix(1);
  }
  while (!text.empty() && IsBlank(text.back())) {
    text.remove_suffix(1);
  }
  return text;
}

int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') {
    return c - u'0';
  }
  if (c >= u'a' && c <= u'f') {
    return c - u'a' + 10;
  }
  if (c >= u'A' && c <= u'F') {
    return c - u'A' + 10;
  }
  return -1;
}

// A number of one to eight hex digits, the whole of `text`.
std::optional<std::uint32_t> HexNumber(std::u16string_view text) {
  if (text.empty() || text.size() > 8) {
    return std::nullopt;
  }
  std::uint32_t number = 0;
  for (const char16_t c : text) {
    const int digit = HexDigit(c);
    if (digit < 0) {
      return std::nullopt;
    }
    number = number << 4 | static_cast<std::uint32_t>(digit);
  }
  return number;
}

// A quoted text at the start of `text`, its escapes undone; `text` is left after it.
std::optional<std::u16string> Unquoted(std::u16string_view& text) {
  if (text.empty() || text.front() != u'"') {
    return std::nullopt;
  }
  std::u16string out;
  for (std::size_t i = 1; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'"') {
      text.remove_prefix(i + 1);
      return out;
    }
    if (c != u'\\') {
      out += c;
      continue;
    }
    if (++i == text.size()) {
      return std::nullopt;
    }
    switch (text[i]) {
      case u'\\':
      case u'"':
        out += text[i];
        break;
      case u'n':
        out += u'\n';
        break;
      case u'r':
        out += u'\r';
        break;
      case u'0':
        out += u'\0';
        break;
      default:
        return std::nullopt;
    }
  }
  return std::nullopt;
}

bool IsKeyPath(std::u16string_view path) {
  const std::size_t end = path.find(u'\\');
  const std::u16string_view hive = path.substr(0, end);
  bool known = false;
  for (const auto name : kHives) {
    known = known || SameName(hive, name);
  }
  if (!known) {
    return false;
  }
  // No empty name on the way, and none at the end.
  for (std::size_t at = end; at != std::u16string_view::npos;) {
    const std::size_t next = path.find(u'\\', at + 1);
    if (next == at + 1 || at + 1 == path.size()) {
      return false;
    }
    at = next;
  }
  return true;
}

class Parse {
 public:
  Parse(Reader& reader, std::string& why) : reader_(reader), why_(why) {}

  std::optional<std::vector<Key>> Keys() {
    std::u16string line;
    bool headed = false;
    while (reader_.Next(line)) {
      const std::u16string_view text = Trimmed(line);
      if (!headed) {
        if (text.empty()) {
          continue;
        }
        if (text != kHeader) {
          Fail("the file is not a registry file of version 5.00");
          return std::nullopt;
        }
        headed = true;
      } else if (text.empty() || text.front() == u';') {
        continue;
      } else if (text.front() == u'[') {
        if (!Section(text)) {
          return std::nullopt;
        }
      } else if (keys_.empty()) {
        Fail("a value stands before any key");
        return std::nullopt;
      } else if (!ValueLine(text)) {
        return std::nullopt;
      }
    }
    if (!headed) {
      Fail("the file is empty", false);
      return std::nullopt;
    }
    if (keys_.empty()) {
      Fail("the file holds no key", false);
      return std::nullopt;
    }
    return std::move(keys_);
  }

 private:
  bool Fail(const std::string& what, bool withLine = true) {
    why_ = withLine ? "line " + std::to_string(reader_.number()) + ": " + what : what;
    return false;
  }

  bool Section(std::u16string_view text) {
    if (text.back() != u']') {
      return Fail("a key's name has no closing bracket");
    }
    const std::u16string_view path = text.substr(1, text.size() - 2);
    if (!path.empty() && path.front() == u'-') {
      return Fail("the file deletes a key, which a file of ours never does");
    }
    if (!IsKeyPath(path)) {
      return Fail("\"" + WideToAnsi(path) + "\" is not a key of the registry's hives");
    }
    if (!keys_.empty() && !IsKeyOrUnder(path, keys_.front().path)) {
      return Fail("the key \"" + WideToAnsi(path) + "\" is not under the file's key \"" +
                  WideToAnsi(keys_.front().path) + "\"");
    }
    keys_.push_back(Key{std::u16string(path), {}});
    return true;
  }

  bool ValueLine(std::u16string_view text) {
    Value value;
    if (text.front() == u'@') {
      text.remove_prefix(1);
    } else if (const auto name = Unquoted(text)) {
      if (name->empty()) {
        return Fail("a value's name is empty (the default value is written @)");
      }
      value.name = *name;
    } else {
      return Fail("a line that is neither a key nor a value");
    }
    if (text.empty() || text.front() != u'=') {
      return Fail("a value's name is not followed by \"=\"");
    }
    text.remove_prefix(1);
    if (text == u"-") {
      return Fail("the file deletes a value, which a file of ours never does");
    }
    if (!text.empty() && text.front() == u'"') {
      const auto data = Unquoted(text);
      if (!data || !Trimmed(text).empty()) {
        return Fail("a text is not quoted as registry files quote it");
      }
      value.type = kText;
      value.data = TextData(*data);
    } else if (text.starts_with(u"dword:")) {
      const auto number = HexNumber(text.substr(6));
      if (!number) {
        return Fail("a number is not one to eight hex digits");
      }
      value.type = kNumber;
      value.data = NumberData(*number);
    } else if (!HexValue(text, value)) {
      return false;
    }
    keys_.back().values.push_back(std::move(value));
    return true;
  }

  bool HexValue(std::u16string_view text, Value& value) {
    if (text.starts_with(u"hex:")) {
      value.type = kBinary;
      text.remove_prefix(4);
    } else if (text.starts_with(u"hex(")) {
      const std::size_t close = text.find(u"):");
      const auto type =
          close == std::u16string_view::npos ? std::nullopt : HexNumber(text.substr(4, close - 4));
      if (!type) {
        return Fail("a value's type is not a number in hex");
      }
      value.type = *type;
      text.remove_prefix(close + 2);
    } else {
      return Fail("a value's data is neither a text, a number nor hex bytes");
    }
    // Bytes "aa,bb,...", a line that ends in "\" going on on the next.
    std::u16string next;
    for (;;) {
      text = Trimmed(text);
      const bool goesOn = !text.empty() && text.back() == u'\\';
      if (goesOn) {
        text.remove_suffix(1);
      }
      text = Trimmed(text);
      while (!text.empty()) {
        const std::size_t comma = text.find(u',');
        const std::u16string_view byte = Trimmed(text.substr(0, comma));
        if (byte.size() != 2 || HexDigit(byte[0]) < 0 || HexDigit(byte[1]) < 0) {
          return Fail("a value's data is not hex bytes");
        }
        value.data += static_cast<char>(HexDigit(byte[0]) << 4 | HexDigit(byte[1]));
        if (comma == std::u16string_view::npos) {
          text = {};
        } else {
          text.remove_prefix(comma + 1);
          // A comma ends the line only where the bytes go on.
          if (Trimmed(text).empty() && !goesOn) {
            return Fail("hex bytes end in a comma");
          }
        }
      }
      if (!goesOn) {
        return true;
      }
      if (!reader_.Next(next)) {
        return Fail("hex bytes go on past the end of the file");
      }
      text = next;
    }
  }

  Reader& reader_;
  std::string& why_;
  std::vector<Key> keys_;
};

}  // namespace

std::string TextData(std::u16string_view text) {
  std::string data;
  for (const char16_t c : text) {
    data += static_cast<char>(c & 0xFF);
    data += static_cast<char>(c >> 8);
  }
  return data + std::string(2, '\0');
}

std::string NumberData(std::uint32_t number) {
  std::string data;
  for (int i = 0; i < 4; ++i) {
    data += static_cast<char>(number >> (8 * i) & 0xFF);
  }
  return data;
}

bool IsKeyOrUnder(std::u16string_view path, std::u16string_view key) {
  if (path.size() < key.size() || !SameName(path.substr(0, key.size()), key)) {
    return false;
  }
  return path.size() == key.size() || path[key.size()] == u'\\';
}

std::string Write(const std::vector<Key>& keys) {
  std::u16string text = std::u16string(kHeader) + u"\r\n";
  for (const Key& key : keys) {
    text += u"\r\n[" + key.path + u"]\r\n";
    for (const Value& value : key.values) {
      text += ValueLine(value);
    }
  }
  // UTF-16 with its byte-order mark, whatever the code page.
  std::string bytes = "\xFF\xFE";
  for (const char16_t unit : text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

std::optional<std::vector<Key>> Read(std::string_view bytes, std::string& why) {
  if (bytes.size() < 2 || bytes.substr(0, 2) != "\xFF\xFE" || bytes.size() % 2 != 0) {
    why = "the file is not text in UTF-16 with its byte-order mark";
    return std::nullopt;
  }
  std::u16string text = UnitsOf(bytes.substr(2));
  // Each line ends in a line break, the last one too: a file cut short in a line is damaged.
  if (!text.empty() && text.back() != u'\n') {
    why = "the file ends in the middle of a line: it was cut short";
    return std::nullopt;
  }
  Reader reader(std::move(text));
  return Parse(reader, why).Keys();
}

}  // namespace regfile

std::string RegistryFile(const std::string& key, const std::vector<RegistryValue>& values) {
  regfile::Key contents{AnsiToWide(key), {}};
  for (const RegistryValue& value : values) {
    if (value.isNumber) {
      contents.values.push_back({AnsiToWide(value.name), regfile::kNumber,
                                 regfile::NumberData(static_cast<std::uint32_t>(value.number))});
    } else {
      contents.values.push_back(
          {AnsiToWide(value.name), regfile::kText, regfile::TextData(AnsiToWide(value.text))});
    }
  }
  return regfile::Write({contents});
}

}  // namespace win
