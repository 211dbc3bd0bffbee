// The system code page, where the program's 8-bit strings meet UTF-8 and UTF-16. On Linux it
// follows the user's locale as Wine chooses it for a prefix: LC_ALL, else LC_CTYPE, else LANG;
// on Windows it is the system's ANSI code page.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace win {

// The locale that chooses the code page: the first of LC_ALL, LC_CTYPE and LANG that is set.
std::string CurrentLocale();
// The ANSI code page that Windows gives a locale's language (and, for Chinese, territory):
// 874, 1250-1258, 932, 936, 949 or 950; 1252 for "C", "POSIX" and every other language.
unsigned CodePageOfLocale(std::string_view locale);
// The code page of this run.
unsigned GetACP();
// Makes another code page the run's; false when the system has no table for it.
bool UseCodePage(unsigned codePage);

// True for the first byte of a double-byte character.
bool IsDBCSLeadByte(char c);
// The bytes of the character at text[at]: 2 for a lead byte followed by another byte, else 1.
std::size_t CharLength(std::string_view text, std::size_t at);

// Every byte of a single-byte code page maps; undefined ones to the C1 controls of the same
// value. A lead byte without its trail byte gives "?".
std::string AnsiToUtf8(std::string_view ansi);
// Characters outside the code page become "?", as WideCharToMultiByte does by default.
std::string Utf8ToAnsi(std::string_view utf8);
// The UTF-8 text in the given code page, for a text that must arrive whole. Nothing when the
// UTF-8 is malformed, when a character has no place in the code page (a byte that the code page
// leaves undefined spells none) or when the system has no table for it; `unplaced` then gets
// the character, U+FFFD for malformed UTF-8, or 0 for a missing table.
std::optional<std::string> Utf8ToCodePage(std::string_view utf8, unsigned codePage,
                                          char32_t* unplaced = nullptr);
// The same conversions for UTF-16 (wide strings of the Win32 API and of shell links).
std::u16string AnsiToWide(std::string_view ansi);
std::string WideToAnsi(std::u16string_view wide);

}  // namespace win
