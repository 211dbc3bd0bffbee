// Windows paths on the prefix: the current folder and the host path of a Windows path.
//
// The current folder is kept as a Windows path of our own rather than the host's working
// folder, so that "\x" and "x" resolve against a Windows drive as a Win32 program expects.
// Names are matched case-insensitively against what exists; names that do not exist yet keep
// the case given, as NTFS would store them. UNC and device paths name nothing in a prefix: they
// have no host path, so they can neither be created nor searched.
#include "platform/paths.h"

#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "platform/codepage.h"
#include "platform/internal.h"
#include "platform/prefix.h"
#include "platform/types.h"

namespace fs = std::filesystem;

namespace win {

namespace {

std::optional<std::string>& CurrentSlot() {
  static std::optional<std::string> current;
  return current;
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

std::optional<fs::path> ToHost(const std::string& path) {
  const auto folded = detail::FoldForFiles(path);
  if (!folded) {
    return std::nullopt;
  }
  auto host = DriveRoot(folded->drive);
  if (!host) {
    return std::nullopt;
  }
  bool exists = true;
  for (const std::string& part : folded->parts) {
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
  detail::FullPath best{'Z', {}};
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
  return detail::JoinPath(best);
}

}  // namespace win
