// Registry files' keys and values as a failed case shows them: the names, the types and the
// bytes in hex.
#pragma once

#include <ostream>

#include "platform/codepage.h"
#include "platform/registry_file.h"

namespace win::regfile {

inline void PrintTo(const Value& value, std::ostream* out) {
  *out << "\"" << WideToAnsi(value.name) << "\" type " << value.type << ":";
  static const char kDigits[] = "0123456789abcdef";
  for (const char c : value.data) {
    const auto b = static_cast<unsigned char>(c);
    *out << ' ' << kDigits[b >> 4] << kDigits[b & 0x0F];
  }
}

inline void PrintTo(const Key& key, std::ostream* out) {
  *out << "[" << WideToAnsi(key.path) << "]";
  for (const Value& value : key.values) {
    *out << "\n  ";
    PrintTo(value, out);
  }
}

}  // namespace win::regfile
