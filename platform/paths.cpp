// Windows path strings: folding them as GetFullPathName does and finding them on the host.
//
// The current folder is kept as a Windows path of our own rather than the host's working
// folder, so that "\x" and "x" resolve against a Windows drive as a Win32 program expects.
// Names are matched case-insensitively against what exists; names that do not exist yet keep
// the case given, as NTFS would store them. UNC and device paths ("\\server\share",
// "\\?\", "\\.\") name nothing in a prefix: they have no host path and no full form, so
// they can neither be created nor searched, and are never folded into a local folder.
#include "platform/paths.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <vector>

#include "platform/codepage.h"
#include "platform/internal.h"
#include "platform/prefix.h"
#include "platform/types.h"

namespace fs = std::filesystem;

namespace win {

namespace {

struct WindowsPath {
  char drive = 'C';
  std::vector<std::string> parts;
};

std::optional<std::string>& CurrentSlot() {
  static std::optional<std::string> current;
  return current;
}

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

// The host name of an entry of folder that matches part, exact spelling first.
std::optional<std::string> FindEntry(const fs::path& folder, const std::string& part) {
  const std::string exact = AnsiToUtf8(part);
  struct stat info;
  if (lstat((folder / exact).c_str(), &info) == 0) {
    return exact;
  }
  std::optional<std::string> found;
  std::error_code ec;
  for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const std::string ansi = Utf8ToAnsi(name);
    // A host name that the code page cannot spell is out of reach of 8-bit paths.
    if (AnsiToUtf8(ansi) != name || !detail::EqualNoCase(ansi, part)) {
      continue;
    }
    // Several spellings may exist on a case-sensitive file system; take one reliably.
    if (!found || name < *found) {
      found = name;
    }
  }
  return found;
}

}  // namespace

namespace detail {

void ResetCurrentDirectory() {
  CurrentSlot() = "C:\\";
}

}  // namespace detail

std::string GetCurrentDirectory() {
  auto& current = CurrentSlot();
  if (!current) {
    std::error_code ec;
    const fs::path host = fs::current_path(ec);
    current = ec ? std::string("C:\\") : FromHost(host);
  }
  return *current;
}

bool SetCurrentDirectory(const std::string& path) {
  const std::string full = GetFullPathName(path);
  if (full.empty()) {
    return false;
  }
  const auto host = ToHost(full);
  std::error_code ec;
  if (!host || !fs::is_directory(*host, ec)) {
    return false;
  }
  CurrentSlot() = full;
  return true;
}

bool IsDriveAbsolute(const std::string& path) {
  return HasDrive(path) && path.size() >= 3 && IsSeparator(path[2]);
}

std::string GetFullPathName(const std::string& path) {
  const auto parsed = Parse(path);
  return parsed ? Join(*parsed) : std::string();
}

std::optional<fs::path> ToHost(const std::string& path) {
  const auto parsed = Parse(path);
  // The ANSI file functions take no path of MAX_PATH characters or more.
  if (!parsed || Join(*parsed).size() >= MAX_PATH) {
    return std::nullopt;
  }
  auto host = DriveRoot(parsed->drive);
  if (!host) {
    return std::nullopt;
  }
  bool exists = true;
  for (const std::string& part : parsed->parts) {
    if (!IsValidComponent(part)) {
      return std::nullopt;
    }
    std::optional<std::string> name;
    if (exists) {
      name = FindEntry(*host, part);
      exists = name.has_value();
    }
    *host /= name ? *name : AnsiToUtf8(part);
  }
  return host;
}

std::string LogName(const fs::path& host) {
  const std::string windows = FromHost(host);
  return windows.starts_with("Z:") ? Utf8ToAnsi(host.string()) : windows;
}

std::string FromHost(const fs::path& host) {
  std::error_code ec;
  fs::path full = fs::weakly_canonical(fs::absolute(host, ec), ec);
  if (ec) {
    full = fs::absolute(host, ec).lexically_normal();
  }
  WindowsPath best{'Z', {}};
  std::size_t bestDepth = 0;
  fs::path bestRoot = "/";
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const auto root = DriveRoot(letter);
    if (!root) {
      continue;
    }
    const bool holds =
        std::mismatch(root->begin(), root->end(), full.begin(), full.end()).first == root->end();
    const auto depth = static_cast<std::size_t>(std::distance(root->begin(), root->end()));
    if (holds && depth > bestDepth) {
      best.drive = letter;
      bestDepth = depth;
      bestRoot = *root;
    }
  }
  for (const auto& part : full.lexically_relative(bestRoot)) {
    if (!part.empty() && part != ".") {
      best.parts.push_back(Utf8ToAnsi(part.string()));
    }
  }
  return Join(best);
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
