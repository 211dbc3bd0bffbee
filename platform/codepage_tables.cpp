// The code pages' tables from glibc's iconv, read once per code page, and the code page that a
// run starts in from the user's locale, as Wine chooses it for a prefix.
#include <iconv.h>
#include <locale.h>
#include <wctype.h>

#include <cerrno>

#include "platform/codepage.h"
#include "platform/codepage_table.h"

namespace win::detail {

namespace {

// One character of the code page through iconv, or kNoCharacter; incomplete when the bytes are
// the start of a longer character.
char32_t Convert(iconv_t cd, const char* bytes, std::size_t size, bool* incomplete = nullptr) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char32_t out[4] = {};
  char* in = const_cast<char*>(bytes);
  std::size_t inLeft = size;
  char* outPtr = reinterpret_cast<char*>(out);
  std::size_t outLeft = sizeof out;
  const std::size_t done = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
  if (done == static_cast<std::size_t>(-1)) {
    if (incomplete) {
      *incomplete = errno == EINVAL;
    }
    return kNoCharacter;
  }
  // Code pages with combining marks hold a letter back until they see what follows.
  iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
  return sizeof out - outLeft == sizeof(char32_t) ? out[0] : kNoCharacter;
}

}  // namespace

std::unique_ptr<CodePage> ReadSystemTable(unsigned number) {
  const std::string name = "CP" + std::to_string(number);
  iconv_t cd = iconv_open("UTF-32LE", name.c_str());
  // iconv_open's failure is the handle (iconv_t)-1.
  if (cd == reinterpret_cast<iconv_t>(-1)) {  // NOLINT(performance-no-int-to-ptr)
    return nullptr;
  }
  auto page = std::make_unique<CodePage>();
  page->number = number;
  for (unsigned b = 0; b < 256; ++b) {
    const char byte = static_cast<char>(b);
    bool incomplete = false;
    const char32_t cp = Convert(cd, &byte, 1, &incomplete);
    page->lead[b] = cp == kNoCharacter && incomplete && b >= 0x80;
    page->single[b] = page->lead[b] ? kNoCharacter : cp == kNoCharacter ? b : cp;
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
      page->pairs[b * 256 + t] = Convert(cd, pair, 2);
    }
  }
  iconv_close(cd);
  return page;
}

char32_t UpperCase(char32_t c) {
  static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
  return unicode ? static_cast<char32_t>(towupper_l(static_cast<wint_t>(c), unicode)) : c;
}

unsigned StartingCodePage() {
  return CodePageOfLocale(CurrentLocale());
}

}  // namespace win::detail
