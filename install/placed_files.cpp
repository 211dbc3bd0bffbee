#include "install/placed_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>

#include "platform/paths.h"
#include "platform/search.h"

namespace {

// Every file, whatever its attributes; folders are not the installation's concern.
constexpr win::DWORD kAnyFile = win::FILE_ATTRIBUTE_READONLY | win::FILE_ATTRIBUTE_HIDDEN |
                                win::FILE_ATTRIBUTE_SYSTEM | win::FILE_ATTRIBUTE_ARCHIVE;

std::string UpperCase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

}  // namespace

bool PlacedFiles::Identify(const std::string& path, Identity& identity) {
  const auto host = win::ToHost(path);
  struct stat info {};
  if (!host || lstat(host->c_str(), &info) != 0) {
    return false;
  }
  // A write or a rename moves the change time, and a replaced file has another inode.
  identity = {static_cast<unsigned long long>(info.st_dev),
              static_cast<unsigned long long>(info.st_ino), info.st_ctim.tv_sec,
              info.st_ctim.tv_nsec};
  return true;
}

std::vector<std::string> PlacedFiles::ListFiles() const {
  std::vector<std::string> names;
  win::FileSearch search(folder_ + "\\*.*", kAnyFile);
  for (win::TSearchRec found; search.Next(found);) {
    names.push_back(found.Name);
  }
  return names;
}

void PlacedFiles::TakeSnapshot(const std::string& folder) {
  folder_ = folder;
  before_.clear();
  for (const std::string& name : ListFiles()) {
    Identity identity;
    if (Identify(folder_ + "\\" + name, identity)) {
      before_[UpperCase(name)] = identity;
    }
  }
}

bool PlacedFiles::WasPlaced(const std::string& name) const {
  Identity now;
  if (!Identify(folder_ + "\\" + name, now)) {
    return false;
  }
  const auto earlier = before_.find(UpperCase(name));
  return earlier == before_.end() || !(earlier->second == now);
}

std::vector<std::string> PlacedFiles::ListPlaced() const {
  std::vector<std::string> placed;
  for (const std::string& name : ListFiles()) {
    if (WasPlaced(name)) {
      placed.push_back(name);
    }
  }
  return placed;
}
