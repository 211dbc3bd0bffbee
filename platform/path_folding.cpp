// Windows path strings as Windows folds them (GetFullPathName) and the class library's text
// helpers over them: the same on every system. The current folder that relative paths resolve
// against is the system side's (paths.cpp, paths_win32.cpp).
//
// UNC and device paths ("\\server\share", "\\?\", "\\.\") have no full form here: the
// program's paths are local, and such a path is never folded into a local folder.
#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/internal.h"
#include "platform/paths.h"
#include "platform/types.h"

namespace win {

namespace {

using WindowsPath = detail::FullPath;

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

bool HasDrive(const std::string& path) {
  return path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
}

std::string Join(const WindowsPath& path) {
  std::string text{path.drive, ':', '\\'};
  for (std::size_t i = 0; i < path.parts.size(); ++i) {
    if (i > 0) {
      text += '\\';
    }
    text += path.parts[i];
  }
  return text;
}

// Adds the components of text to path. Windows drops the periods and blanks that end a name
// ("name. " is "name"), in the middle of a path as at its end, so "C:\\Apps\\X \\f" is a
// file in the folder that "C:\\Apps\\X " made.
void Append(WindowsPath& path, const std::string& text) {
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = start;
    // A trail byte of a double-byte character may be "\\"; it separates nothing.
    while (end < text.size() && !IsSeparator(text[end])) {
      end += CharLength(text, end);
    }
    end = std::min(end, text.size());
    std::string part = text.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") {
      continue;
    }
    if (part == "..") {
      if (!path.parts.empty()) {
        path.parts.pop_back();
      }
      continue;
    }
    // A name of dots alone is left to the file functions, which find no such entry.
    if (part.find_first_not_of('.') != std::string::npos) {
      while (!part.empty() && (part.back() == '.' || part.back() == ' ')) {
        part.pop_back();
      }
    }
    if (!part.empty()) {
      path.parts.push_back(std::move(part));
    }
  }
}

std::optional<WindowsPath> Parse(const std::string& text);

WindowsPath CurrentFolder() {
  // The current folder is always stored absolute, so this recursion ends at once.
  if (auto parsed = Parse(GetCurrentDirectory())) {
    return *parsed;
  }
  return WindowsPath{};
}

std::optional<WindowsPath> Parse(const std::string& text) {
  if (text.empty() || text.find('\0') != std::string::npos ||
      (text.size() >= 2 && IsSeparator(text[0]) && IsSeparator(text[1]))) {
    return std::nullopt;
  }
  WindowsPath path;
  std::string rest;
  if (HasDrive(text)) {
    path.drive = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    rest = text.substr(2);
    if (rest.empty() || !IsSeparator(rest[0])) {
      // "D:name" is relative to the drive's current folder; only the current drive has one
      // here, the others start at their root as in a fresh process.
      const WindowsPath current = CurrentFolder();
      if (current.drive == path.drive) {
        path.parts = current.parts;
      }
    }
  } else if (IsSeparator(text[0])) {
    path.drive = CurrentFolder().drive;
    rest = text;
  } else {
    path = CurrentFolder();
    rest = text;
  }
  Append(path, rest);
  return path;
}

// Characters that Windows refuses in a file name.
bool IsValidComponent(const std::string& part) {
  for (std::size_t i = 0; i < part.size(); i += CharLength(part, i)) {
    const auto b = static_cast<unsigned char>(part[i]);
    if (b < 0x20 || std::string_view("<>:\"|?*").find(part[i]) != std::string_view::npos) {
      return false;
    }
  }
  return true;
}

}  // namespace

namespace detail {

std::string JoinPath(const FullPath& path) {
  return Join(path);
}

std::optional<FullPath> FoldForFiles(const std::string& path) {
  auto parsed = Parse(path);
  // The ANSI file functions take no path of MAX_PATH characters or more.
  if (!parsed || Join(*parsed).size() >= MAX_PATH) {
    return std::nullopt;
  }
  for (const std::string& part : parsed->parts) {
    if (!IsValidComponent(part)) {
      return std::nullopt;
    }
  }
  return parsed;
}

}  // namespace detail

bool IsDriveAbsolute(const std::string& path) {
  return HasDrive(path) && path.size() >= 3 && IsSeparator(path[2]);
}

std::string GetFullPathName(const std::string& path) {
  const auto parsed = Parse(path);
  return parsed ? Join(*parsed) : std::string();
}

namespace {

// The last "\\" or ":" of a path and the character before it, counted in characters as the
// class library's LastDelimiter does, so that a trail byte is never taken for a delimiter.
struct Delimiter {
  std::size_t at = std::string::npos;
  std::size_t before = std::string::npos;
};

Delimiter LastDelimiter(const std::string& path) {
  Delimiter found;
  std::size_t previous = std::string::npos;
  for (std::size_t i = 0; i < path.size(); i += CharLength(path, i)) {
    if (path[i] == '\\' || path[i] == ':') {
      found = {i, previous};
    }
    previous = i;
  }
  return found;
}

}  // namespace

std::string ExtractFilePath(const std::string& path) {
  const auto at = LastDelimiter(path).at;
  return at == std::string::npos ? std::string() : path.substr(0, at + 1);
}

std::string ExtractFileDir(const std::string& path) {
  const Delimiter found = LastDelimiter(path);
  if (found.at == std::string::npos) {
    return std::string();
  }
  if (found.before != std::string::npos && path[found.at] == '\\' && path[found.before] != '\\' &&
      path[found.before] != ':') {
    return path.substr(0, found.at);
  }
  return path.substr(0, found.at + 1);
}

std::string ExtractFileName(const std::string& path) {
  const auto at = LastDelimiter(path).at;
  return at == std::string::npos ? path : path.substr(at + 1);
}

}  // namespace win
