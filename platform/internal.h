// Hooks that the layer's own files share with one another; not for the program's logic.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/types.h"

namespace win::detail {

// paths.cpp: the current folder goes back to "C:\" when the prefix changes.
void ResetCurrentDirectory();
// folders.cpp: a new prefix forgets the program path that a test set.
void ForgetModulePath();
// files.cpp: the attributes of a host entry, INVALID_FILE_ATTRIBUTES when nothing is there.
DWORD HostAttributes(const std::filesystem::path& host);
// codepage.cpp: the code page's upper case, as the file system compares names; a double-byte
// character compares as it stands.
char FoldAnsi(char c);
bool EqualNoCase(std::string_view a, std::string_view b);
// codepage.cpp: one code point, surrogates included, as UTF-8 bytes.
void AppendUtf8(std::string& out, char32_t cp);
// codepage.cpp: the UTF-8 sequence at text[i], advancing i past it. A malformed or overlong
// sequence, and a surrogate unless `surrogates` allows one, gives nothing and consumes one
// byte, so the next character still decodes.
std::optional<char32_t> DecodeUtf8(std::string_view text, std::size_t& i, bool surrogates);

}  // namespace win::detail
