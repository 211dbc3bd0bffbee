/*
 * Hands the platform test suites Windows' own answers by calling Win32 directly, so the suites can
 * compare them with the layer's. No function keeps state between calls.
 */
#include "tests/platform/native_system_win32.h"

#include <windows.h>

namespace nativetest {

std::u16string Utf8ToUtf16(const std::string& utf8) {
  // The buffer gets one UTF-16 unit per UTF-8 byte, which always suffices: "ü" is two bytes but
  // one unit.
  std::wstring wide(utf8.size(), L'\0');
  const int units = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                        wide.data(), static_cast<int>(wide.size()));
  // MultiByteToWideChar returns 0 on failure, so bad input yields an empty string, and the buffer
  // is cut to the units written.
  wide.resize(static_cast<std::size_t>(units > 0 ? units : 0));
  return std::u16string(wide.begin(), wide.end());
}

std::uint32_t SystemAttributes(const std::filesystem::path& path) {
  return GetFileAttributesW(path.c_str());
}

unsigned SystemCodePage() {
  return GetACP();
}

bool MakeSymbolicLink(const std::filesystem::path& link, const std::filesystem::path& target,
                      bool folder, unsigned long& error) {
  const DWORD flags =
      SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE | (folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0);
  // Flag 0x2 lets an unprivileged user make the link where Developer Mode allows it.
  if (!CreateSymbolicLinkW(link.c_str(), target.c_str(), flags)) {
    error = GetLastError();
    return false;
  }
  // A success that made no reparse point is none.
  const DWORD attributes = GetFileAttributesW(link.c_str());
  error = 0;
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool UnderWine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

unsigned long ProcessId() {
  return GetCurrentProcessId();
}

}  // namespace nativetest
