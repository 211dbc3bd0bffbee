// Registry files as Windows' registry editor writes them (version 5.00: UTF-16 with its
// byte-order mark, CRLF lines, "[key]" sections, "name"=data lines), the same on both systems: on
// Linux they carry a key to Wine's `reg`; on Windows the layer reads and writes them itself
// around the registry API. A file holds one key and its subkeys, the whole of what a key is: a
// value keeps its type and its bytes exactly, so a text that the quoted form cannot carry
// (one with a control character, or without its one final NUL) is written as hex(1): bytes, and
// a number whose size is not a DWORD's as hex(4):. A file is read whole and checked before any of
// it is used; what our files never hold (a deletion, a second key beside the first) is refused
// with the line that holds it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace win::regfile {

// The registry's types of value, by their numbers (winnt.h's REG_*).
enum : std::uint32_t {
  kNone = 0,
  kText = 1,          // REG_SZ
  kExpandText = 2,    // REG_EXPAND_SZ
  kBinary = 3,        // REG_BINARY
  kNumber = 4,        // REG_DWORD (little-endian)
  kTextList = 7,      // REG_MULTI_SZ
  kLargeNumber = 11,  // REG_QWORD
};

struct Value {
  std::u16string name;  // empty for the key's default value ("@")
  std::uint32_t type = kNone;
  std::string data;  // the bytes as the registry keeps them

  bool operator==(const Value&) const = default;
};

struct Key {
  std::u16string path;  // "HKEY_LOCAL_MACHINE\Software\...", the hive by its full name
  std::vector<Value> values;

  bool operator==(const Key&) const = default;
};

// A text as a REG_SZ value's bytes: UTF-16LE with its final NUL.
std::string TextData(std::u16string_view text);
// A number as a REG_DWORD value's bytes.
std::string NumberData(std::uint32_t number);

// The file's bytes: the keys in order, each a section with its values. The first key is the
// file's own; the others are to lie under it.
std::string Write(const std::vector<Key>& keys);

// The keys of a file that Write (or Windows' or Wine's registry editor, for one key) wrote;
// none, and `why` (with its line), when the file is not such a file or is damaged.
std::optional<std::vector<Key>> Read(std::string_view bytes, std::string& why);

// Whether `path` is `key` itself or a key under it, without regard to case, as the registry
// compares names.
bool IsKeyOrUnder(std::u16string_view path, std::u16string_view key);

}  // namespace win::regfile
