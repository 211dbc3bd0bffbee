#include "engine/placed_files.h"

#include <sys/stat.h>

#include "platform/codepage.h"
#include "platform/paths.h"

namespace fs = std::filesystem;

std::optional<PlacedFiles::Identity> PlacedFiles::Identify(const fs::path& host) {
  struct stat info {};
  if (lstat(host.c_str(), &info) != 0) {
    return std::nullopt;
  }
  // A write or a rename moves the change time, and a replaced file has another inode.
  return Identity{static_cast<unsigned long long>(info.st_dev),
                  static_cast<unsigned long long>(info.st_ino), info.st_ctim.tv_sec,
                  info.st_ctim.tv_nsec};
}

std::vector<std::string> PlacedFiles::ListHostFiles() const {
  std::vector<std::string> names;
  if (!host_) {
    return names;
  }
  std::error_code ec;
  for (auto it = fs::directory_iterator(*host_, ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    if (!it->is_directory(ec) || it->is_symlink(ec)) {
      names.push_back(it->path().filename().string());
    }
  }
  return names;
}

void PlacedFiles::TakeSnapshot(const std::string& folder) {
  folder_ = folder;
  host_ = win::ToHost(folder);
  before_.clear();
  for (const std::string& name : ListHostFiles()) {
    if (const auto identity = Identify(*host_ / name)) {
      before_[name] = *identity;
    }
  }
}

bool PlacedFiles::PlacedSince(const fs::path& host) const {
  const auto now = Identify(host);
  if (!now) {
    return false;
  }
  const auto earlier = before_.find(host.filename().string());
  return earlier == before_.end() || !(earlier->second == *now);
}

bool PlacedFiles::WasPlaced(const std::string& name) const {
  const auto host = win::ToHost(folder_ + "\\" + name);
  return host && PlacedSince(*host);
}

std::vector<std::string> PlacedFiles::ListPlaced() const {
  std::vector<std::string> placed;
  for (const std::string& name : ListHostFiles()) {
    // This run only places names that the code page spells, which its callers can address.
    const std::string ansi = win::Utf8ToAnsi(name);
    if (win::AnsiToUtf8(ansi) == name && PlacedSince(*host_ / name)) {
      placed.push_back(folder_ + "\\" + ansi);
    }
  }
  return placed;
}
