// The system code page, both ways to UTF-8 and UTF-16: the code page that the system starts a
// run in, with a table read from the system once per code page (codepage_table.h).
//
// Every byte of a single-byte code page maps: bytes that a code page leaves undefined map to the
// C1 controls of the same value and back, as Windows does for 0x81 in Windows-1252, so a round
// trip never loses a byte.
// In the double-byte code pages a lead byte and its trail byte are one character, whose trail
// byte may be "\" or a letter. Characters outside the code page become "?", as
// WideCharToMultiByte gives them without best-fit mapping.
#include "platform/codepage.h"

#include <atomic>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/codepage_table.h"
#include "platform/internal.h"

namespace win {

namespace {

using detail::CodePage;
constexpr char32_t kInvalid = detail::kNoCharacter;
constexpr unsigned kDefaultCodePage = 1252;

// The system's table, completed by the same rules everywhere: the bytes of each character,
// and the capitals with which Windows compares names.
std::unique_ptr<CodePage> Load(unsigned number) {
  std::unique_ptr<CodePage> page = detail::ReadSystemTable(number);
  if (!page) {
    return nullptr;
  }
  for (unsigned b = 0; b < 256; ++b) {
    if (!page->lead[b]) {
      page->bytes.emplace(page->single[b], static_cast<std::uint16_t>(b));
    }
  }
  for (std::size_t i = 0; i < page->pairs.size(); ++i) {
    if (page->pairs[i] != kInvalid) {
      page->bytes.emplace(page->pairs[i], static_cast<std::uint16_t>(i));
    }
  }

  // Windows compares names by upper-casing each character; a letter whose capital the code
  // page cannot spell stays as it is ("ß", "µ").
  for (unsigned b = 0; b < 256; ++b) {
    page->upper[b] = static_cast<char>(b);
    if (page->lead[b]) {
      continue;
    }
    const char32_t up = detail::UpperCase(page->single[b]);
    const auto found = page->bytes.find(up);
    if (up != page->single[b] && found != page->bytes.end() && found->second <= 0xFF) {
      page->upper[b] = static_cast<char>(found->second);
    }
  }
  return page;
}

std::mutex& Guard() {
  static std::mutex guard;
  return guard;
}

std::atomic<const CodePage*>& Current() {
  static std::atomic<const CodePage*> current{nullptr};
  return current;
}

// Tables once loaded stay for the run, so a page handed out is never freed. Called under
// Guard().
const CodePage* Find(unsigned number) {
  static std::map<unsigned, std::unique_ptr<CodePage>> loaded;
  auto& slot = loaded[number];
  if (!slot) {
    slot = Load(number);
  }
  return slot.get();
}

const CodePage& Page() {
  if (const CodePage* page = Current().load(std::memory_order_acquire)) {
    return *page;
  }
  std::lock_guard lock(Guard());
  const CodePage* page = Current().load(std::memory_order_relaxed);
  if (!page) {
    page = Find(detail::StartingCodePage());
    if (!page) {
      page = Find(kDefaultCodePage);
    }
    Current().store(page, std::memory_order_release);
  }
  return *page;
}

// One character of ANSI text at i, advancing i. A lead byte at the very end, or before a
// trail byte that makes no character, stands for no character: "?".
char32_t DecodeAnsi(const CodePage& page, std::string_view ansi, std::size_t& i) {
  const auto b = static_cast<unsigned char>(ansi[i++]);
  if (!page.lead[b]) {
    return page.single[b];
  }
  if (i >= ansi.size()) {
    return U'?';
  }
  const char32_t cp = page.pairs[b * 256 + static_cast<unsigned char>(ansi[i])];
  if (cp == kInvalid) {
    return U'?';
  }
  ++i;
  return cp;
}

void AppendAnsi(const CodePage& page, std::string& out, char32_t cp) {
  const auto found = page.bytes.find(cp);
  if (found == page.bytes.end()) {
    out += '?';
  } else if (found->second > 0xFF) {
    out += static_cast<char>(found->second >> 8);
    out += static_cast<char>(found->second & 0xFF);
  } else {
    out += static_cast<char>(found->second);
  }
}

}  // namespace

std::string CurrentLocale() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value && *value) {
      return value;
    }
  }
  return "C";
}

unsigned CodePageOfLocale(std::string_view locale) {
  // "language_TERRITORY.codeset@modifier"
  const std::string_view language = locale.substr(0, locale.find_first_of("_.@"));
  std::string_view territory;
  if (const auto at = locale.find('_'); at != std::string_view::npos) {
    territory = locale.substr(at + 1);
    territory = territory.substr(0, territory.find_first_of(".@"));
  }
  std::string_view modifier;
  if (const auto at = locale.find('@'); at != std::string_view::npos) {
    modifier = locale.substr(at + 1);
  }
  if (language == "zh") {
    return territory == "TW" || territory == "HK" || territory == "MO" ? 950 : 936;
  }
  if ((language == "sr" && modifier == "latin") || language == "bs") {
    return 1250;
  }
  if ((language == "az" || language == "uz") && modifier == "cyrillic") {
    return 1251;
  }
  static const std::map<std::string_view, unsigned> kLanguages = {
      {"ja", 932},  {"ko", 949},  {"th", 874},  {"cs", 1250}, {"hu", 1250}, {"pl", 1250},
      {"ro", 1250}, {"sk", 1250}, {"sl", 1250}, {"hr", 1250}, {"sq", 1250}, {"ru", 1251},
      {"uk", 1251}, {"be", 1251}, {"bg", 1251}, {"mk", 1251}, {"sr", 1251}, {"kk", 1251},
      {"ky", 1251}, {"tt", 1251}, {"mn", 1251}, {"tg", 1251}, {"el", 1253}, {"tr", 1254},
      {"az", 1254}, {"uz", 1254}, {"he", 1255}, {"iw", 1255}, {"ar", 1256}, {"fa", 1256},
      {"ur", 1256}, {"et", 1257}, {"lv", 1257}, {"lt", 1257}, {"vi", 1258},
  };
  const auto found = kLanguages.find(language);
  return found == kLanguages.end() ? kDefaultCodePage : found->second;
}

unsigned GetACP() {
  return Page().number;
}

bool UseCodePage(unsigned codePage) {
  std::lock_guard lock(Guard());
  const CodePage* page = Find(codePage);
  if (page) {
    Current().store(page, std::memory_order_release);
  }
  return page != nullptr;
}

bool IsDBCSLeadByte(char c) {
  return Page().lead[static_cast<unsigned char>(c)];
}

std::size_t CharLength(std::string_view text, std::size_t at) {
  return at + 1 < text.size() && IsDBCSLeadByte(text[at]) ? 2 : 1;
}

std::string AnsiToUtf8(std::string_view ansi) {
  const CodePage& page = Page();
  std::string out;
  out.reserve(ansi.size());
  for (std::size_t i = 0; i < ansi.size();) {
    detail::AppendUtf8(out, DecodeAnsi(page, ansi, i));
  }
  return out;
}

std::string Utf8ToAnsi(std::string_view utf8) {
  const CodePage& page = Page();
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    if (const std::optional<char32_t> cp = detail::DecodeUtf8(utf8, i, false)) {
      AppendAnsi(page, out, *cp);
    } else {
      out += '?';
    }
  }
  return out;
}

std::optional<std::string> Utf8ToCodePage(std::string_view utf8, unsigned codePage,
                                          char32_t* unplaced) {
  const CodePage* page = nullptr;
  {
    std::lock_guard lock(Guard());
    page = Find(codePage);
  }
  const auto fail = [unplaced](char32_t cp) {
    if (unplaced) {
      *unplaced = cp;
    }
    return std::nullopt;
  };
  if (!page) {
    return fail(0);
  }
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const std::optional<char32_t> cp = detail::DecodeUtf8(utf8, i, false);
    if (!cp) {
      return fail(0xFFFD);
    }
    const auto found = page->bytes.find(*cp);
    if (found == page->bytes.end() || (found->second <= 0xFF && !page->defined[found->second])) {
      return fail(*cp);
    }
    AppendAnsi(*page, out, *cp);
  }
  return out;
}

std::u16string AnsiToWide(std::string_view ansi) {
  const CodePage& page = Page();
  std::u16string out;
  out.reserve(ansi.size());
  for (std::size_t i = 0; i < ansi.size();) {
    const char32_t cp = DecodeAnsi(page, ansi, i);
    if (cp > 0xFFFF) {
      out += static_cast<char16_t>(0xD7C0 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 | (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

std::string WideToAnsi(std::u16string_view wide) {
  const CodePage& page = Page();
  std::string out;
  out.reserve(wide.size());
  for (std::size_t i = 0; i < wide.size(); ++i) {
    char32_t cp = wide[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 &&
        wide[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (wide[++i] - 0xDC00);
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = U'?';
    }
    AppendAnsi(page, out, cp);
  }
  return out;
}

namespace detail {

std::optional<char32_t> DecodeUtf8(std::string_view text, std::size_t& i, bool surrogates) {
  const auto lead = static_cast<unsigned char>(text[i]);
  if (lead < 0x80) {
    ++i;
    return lead;
  }
  int length = 0;
  char32_t cp = 0;
  char32_t minimum = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, cp = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, cp = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, cp = lead & 0x07, minimum = 0x10000;
  } else {
    ++i;
    return std::nullopt;
  }
  if (i + length > text.size()) {
    ++i;
    return std::nullopt;
  }
  for (int k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[i + k]);
    if ((next & 0xC0) != 0x80) {
      ++i;
      return std::nullopt;
    }
    cp = (cp << 6) | (next & 0x3F);
  }
  if (cp < minimum || cp > 0x10FFFF || (!surrogates && cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return std::nullopt;
  }
  i += length;
  return cp;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

char FoldAnsi(char c) {
  return Page().upper[static_cast<unsigned char>(c)];
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  const CodePage& page = Page();
  for (std::size_t i = 0; i < a.size();) {
    const auto c = static_cast<unsigned char>(a[i]);
    if (page.lead[c] && i + 1 < a.size()) {
      // A double-byte character has no case here; its trail byte is not a letter.
      if (a[i] != b[i] || a[i + 1] != b[i + 1]) {
        return false;
      }
      i += 2;
    } else {
      if (page.upper[c] != page.upper[static_cast<unsigned char>(b[i])]) {
        return false;
      }
      ++i;
    }
  }
  return true;
}

}  // namespace detail

}  // namespace win
