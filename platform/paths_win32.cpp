// Windows paths on Windows itself: the host path of a Windows path is its full form, widened
// from the ANSI code page, and the file system matches names without regard to case on its own.
// The current folder is the process's. A test's own drive C: (UsePrefix, prefix.h) is the one
// drive that stands elsewhere than Windows puts it.
#include <algorithm>
#include <string>

#include "platform/codepage.h"
#include "platform/internal.h"
#include "platform/paths.h"
#include "platform/prefix.h"

#include "platform/system_api_win32.h"

namespace fs = std::filesystem;

namespace win {

namespace {

// A path as Windows spells long ones: with it, the wide file functions take a host path longer
// than MAX_PATH, as a test's own drive C: makes them.
constexpr std::wstring_view kLongPathMark = L"\\\\?\\";

fs::path Widen(const std::string& ansi) {
  const std::u16string wide = AnsiToWide(ansi);
  return fs::path(std::wstring(wide.begin(), wide.end()));
}

std::string Narrow(std::wstring_view wide) {
  return WideToAnsi(std::u16string(wide.begin(), wide.end()));
}

// Whether `full` lies in `root`, compared as Windows compares names: the rest of it when it
// does.
std::optional<std::wstring_view> Within(std::wstring_view root, std::wstring_view full) {
  while (!root.empty() && (root.back() == L'\\' || root.back() == L'/')) {
    root.remove_suffix(1);
  }
  if (root.empty() || full.size() < root.size() ||
      CompareStringOrdinal(root.data(), static_cast<int>(root.size()), full.data(),
                           static_cast<int>(root.size()), TRUE) != CSTR_EQUAL) {
    return std::nullopt;
  }
  std::wstring_view rest = full.substr(root.size());
  if (!rest.empty() && rest.front() != L'\\') {
    return std::nullopt;
  }
  while (!rest.empty() && rest.front() == L'\\') {
    rest.remove_prefix(1);
  }
  return rest;
}

}  // namespace

std::string GetCurrentDirectory() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const ::DWORD length =
        ::GetCurrentDirectoryW(static_cast<::DWORD>(buffer.size()), buffer.data());
    if (length == 0) {
      return "C:\\";
    }
    if (length < buffer.size()) {
      buffer.resize(length);
      break;
    }
    buffer.resize(length);
  }
  return FromHost(fs::path(buffer));
}

bool SetCurrentDirectory(const std::string& path) {
  const auto host = ToHost(path);
  return host && ::SetCurrentDirectoryW(host->c_str());
}

std::optional<fs::path> ToHost(const std::string& path) {
  const auto folded = detail::FoldForFiles(path);
  if (!folded) {
    return std::nullopt;
  }
  auto root = DriveRoot(folded->drive);
  if (!root) {
    return std::nullopt;
  }
  std::string rest;
  for (const std::string& part : folded->parts) {
    rest += rest.empty() ? "" : "\\";
    rest += part;
  }
  fs::path host = rest.empty() ? *root : *root / Widen(rest);
  if (host.native().size() >= MAX_PATH && !host.native().starts_with(kLongPathMark)) {
    host = fs::path(std::wstring(kLongPathMark) + host.native());
  }
  return host;
}

std::string FromHost(const fs::path& host) {
  std::error_code ec;
  fs::path full = fs::absolute(host, ec);
  if (ec) {
    full = host;
  }
  std::wstring text = full.lexically_normal().native();
  std::replace(text.begin(), text.end(), L'/', L'\\');
  std::wstring_view view = text;
  if (view.starts_with(kLongPathMark)) {
    view.remove_prefix(kLongPathMark.size());
  }
  if (const auto testDrive = DriveRoot('C')) {
    if (const auto rest = Within(testDrive->native(), view)) {
      return GetFullPathName("C:\\" + Narrow(*rest));
    }
  }
  const std::string ansi = Narrow(view);
  const std::string folded = IsDriveAbsolute(ansi) ? GetFullPathName(ansi) : std::string();
  return folded.empty() ? ansi : folded;
}

std::string LogName(const fs::path& host) {
  return FromHost(host);
}

}  // namespace win
