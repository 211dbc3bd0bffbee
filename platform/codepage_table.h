// One code page's table, as codepage.cpp converts text and compares names with it. The rules
// that make it are the same on every system; what a byte or a pair of bytes stands for, the
// letters' capitals and the code page that a run starts in are the system's to tell
// (codepage_tables.cpp: glibc's iconv and the locale, as Wine reads them; on Windows,
// codepage_tables_win32.cpp: Windows' own tables and GetACP).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace win::detail {

constexpr char32_t kNoCharacter = 0xFFFFFFFF;

struct CodePage {
  unsigned number = 0;
  std::array<char32_t, 256> single{};  // kNoCharacter at a lead byte
  std::array<bool, 256> lead{};
  std::array<bool, 256> defined{};  // false where single[] holds the C1 stand-in
  std::vector<char32_t> pairs;      // by lead * 256 + trail; empty for single-byte code pages
  std::unordered_map<char32_t, std::uint16_t> bytes;  // a pair when above 0xFF
  std::array<char, 256> upper{};

  bool Double() const { return !pairs.empty(); }
};

// The system's side of a table: `number`, and for each byte and each lead byte's pairs what
// they stand for (kNoCharacter where nothing), `lead` and `defined`; nothing when the system has
// no table for the code page.
std::unique_ptr<CodePage> ReadSystemTable(unsigned number);
// A character's capital by Unicode's simple case mapping, whatever the user's language.
char32_t UpperCase(char32_t c);
// The code page that a run starts in.
unsigned StartingCodePage();

}  // namespace win::detail
