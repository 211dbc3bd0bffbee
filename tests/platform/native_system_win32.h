// Windows' own answers, for the suites' cases on Windows: kept out of the suites' files, where
// windows.h would make macros of the layer's Win32 names.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace nativetest {

// UTF-8 as UTF-16, by MultiByteToWideChar: a peer of the layer's own conversions.
std::u16string Utf8ToUtf16(const std::string& utf8);
// GetFileAttributesW's answer.
std::uint32_t SystemAttributes(const std::filesystem::path& path);
// GetACP's answer.
unsigned SystemCodePage();
// A symbolic link made by CreateSymbolicLinkW, as an unprivileged user may where the system
// allows it; false, and the system's error (0 for a success that made nothing), where it does
// not.
bool MakeSymbolicLink(const std::filesystem::path& link, const std::filesystem::path& target,
                      bool folder, unsigned long& error);

// Whether the suite runs under Wine (its ntdll exports wine_get_version), where a case allows
// for what Wine does otherwise, with the reason.
bool UnderWine();
// GetCurrentProcessId's answer.
unsigned long ProcessId();

}  // namespace nativetest
