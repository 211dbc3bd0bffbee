// The code pages' tables from Windows' own (MultiByteToWideChar, each byte and each lead byte's
// pairs, read once per code page), and the run's code page from GetACP. Windows calls a byte that
// a single-byte code page leaves undefined the C1 control of the same value (0x81 in
// Windows-1252); it is kept as undefined here, as glibc's tables have it, so that the same text
// is refused on both systems.
#include "platform/codepage_table.h"

#include <windows.h>

namespace win::detail {

namespace {

// What `size` bytes stand for as one character, or kNoCharacter.
char32_t Convert(unsigned number, const char* bytes, int size) {
  wchar_t out[2] = {};
  const int units = MultiByteToWideChar(number, MB_ERR_INVALID_CHARS, bytes, size, out, 2);
  if (units == 1) {
    return out[0];
  }
  if (units == 2 && out[0] >= 0xD800 && out[0] <= 0xDBFF && out[1] >= 0xDC00 && out[1] <= 0xDFFF) {
    return 0x10000 + ((char32_t{out[0]} - 0xD800) << 10) + (char32_t{out[1]} - 0xDC00);
  }
  return kNoCharacter;
}

}  // namespace

std::unique_ptr<CodePage> ReadSystemTable(unsigned number) {
  if (!IsValidCodePage(number)) {
    return nullptr;
  }
  auto page = std::make_unique<CodePage>();
  page->number = number;
  for (unsigned b = 0; b < 256; ++b) {
    page->lead[b] = b >= 0x80 && IsDBCSLeadByteEx(number, static_cast<BYTE>(b));
    if (page->lead[b]) {
      page->single[b] = kNoCharacter;
      continue;
    }
    const char byte = static_cast<char>(b);
    char32_t cp = Convert(number, &byte, 1);
    if (cp == b && b >= 0x80 && b <= 0x9F) {
      cp = kNoCharacter;
    }
    page->single[b] = cp == kNoCharacter ? b : cp;
    page->defined[b] = cp != kNoCharacter;
  }
  for (unsigned b = 0; b < 256; ++b) {
    if (!page->lead[b]) {
      continue;
    }
    if (page->pairs.empty()) {
      page->pairs.assign(256 * 256, kNoCharacter);
    }
    for (unsigned t = 0; t < 256; ++t) {
      const char pair[2] = {static_cast<char>(b), static_cast<char>(t)};
      page->pairs[b * 256 + t] = Convert(number, pair, 2);
    }
  }
  return page;
}

char32_t UpperCase(char32_t c) {
  if (c > 0xFFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    return c;
  }
  // The invariant locale: a Turkish user's "i" is still "I" in a file name.
  const wchar_t in = static_cast<wchar_t>(c);
  wchar_t out[2] = {};
  const int units =
      LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, &in, 1, out, 2, nullptr, nullptr, 0);
  return units == 1 ? static_cast<char32_t>(out[0]) : c;
}

unsigned StartingCodePage() {
  return ::GetACP();
}

}  // namespace win::detail
