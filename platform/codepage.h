// The system code page, Windows-1252, where the program's 8-bit strings meet UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace win {

// Every byte maps; the five bytes that Windows-1252 leaves undefined map to U+0081 etc.
std::string AnsiToUtf8(std::string_view ansi);
// Characters outside Windows-1252 become "?", as WideCharToMultiByte does by default.
std::string Utf8ToAnsi(std::string_view utf8);
// The same conversions for UTF-16 (wide strings of the Win32 API and of shell links).
std::u16string AnsiToWide(std::string_view ansi);
std::string WideToAnsi(std::u16string_view wide);

}  // namespace win
