/*
 * Records what a folder holds as a map from relative path to entry, reading each entry with lstat
 * so that links stay links. It also offers views of such a map: its files, its paths, its
 * contents, and a printable entry. The error_code overloads of the iterators make a missing folder
 * read as empty instead of throwing.
 */
#include "kit/listing.h"

#include <sys/stat.h>
#include <sys/xattr.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>

#include "platform/host_file.h"

namespace fs = std::filesystem;

namespace kit {

Tree ReadTree(const fs::path& root) {
  Tree tree;
  std::error_code ec;
  // An error opening or advancing the walk ends it quietly, keeping what was read so far.
  for (auto it = fs::recursive_directory_iterator(root, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    struct stat info {};
    if (lstat(it->path().c_str(), &info) != 0) {
      continue;  // gone while the folder was read
    }
    Entry entry;
    entry.mode = info.st_mode;
    if (S_ISREG(info.st_mode)) {
      entry.kind = EntryKind::File;
      // A file that cannot be read whole is an error, not a skipped entry.
      if (win::ReadRegularFile(it->path(), SIZE_MAX, entry.bytes, win::LinkRule::DoNotFollow) !=
          win::ReadResult::Read) {
        throw std::runtime_error("cannot read " + it->path().string());
      }
    } else if (S_ISDIR(info.st_mode)) {
      entry.kind = EntryKind::Folder;
    } else if (S_ISLNK(info.st_mode)) {
      entry.kind = EntryKind::Link;
      std::error_code linkError;
      // A target that cannot be read is recorded as empty.
      entry.bytes = fs::read_symlink(it->path(), linkError).string();
    }
    char attributes[64] = {};
    // Links are skipped because getxattr follows them. Reading one byte short of the buffer keeps
    // a terminating zero, and a value too long for the buffer fails and records nothing.
    if (!S_ISLNK(info.st_mode) &&
        getxattr(it->path().c_str(), "user.DOSATTRIB", attributes, sizeof attributes - 1) > 0) {
      entry.dosAttributes = attributes;
    }
    // For example, root /t and /t/a/b.txt give the key a/b.txt.
    tree[it->path().lexically_relative(root).generic_string()] = std::move(entry);
  }
  return tree;
}

Tree FilesOf(Tree tree) {
  std::erase_if(tree, [](const auto& item) { return item.second.kind == EntryKind::Folder; });
  return tree;
}

std::vector<std::string> Paths(const Tree& tree) {
  std::vector<std::string> paths;
  for (const auto& item : tree) {
    paths.push_back(item.first);
  }
  return paths;
}

std::map<std::string, std::string> Contents(const Tree& tree) {
  std::map<std::string, std::string> contents;
  for (const auto& [path, entry] : tree) {
    if (entry.kind == EntryKind::File) {
      contents[path] = entry.bytes;
    } else if (entry.kind == EntryKind::Link) {
      contents[path] = "-> " + entry.bytes;
    }
  }
  return contents;
}

std::vector<std::string> FolderNames(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::ostream& operator<<(std::ostream& out, const Entry& entry) {
  // Indexed by EntryKind's value, so this order must match the enum's.
  static const char* const kKinds[] = {"file", "folder", "link", "other"};
  out << kKinds[static_cast<int>(entry.kind)] << " mode " << std::oct << entry.mode << std::dec;
  if (!entry.dosAttributes.empty()) {
    out << " attributes " << entry.dosAttributes;
  }
  if (entry.kind == EntryKind::Link) {
    out << " -> " << entry.bytes;
  } else if (entry.kind == EntryKind::File) {
    out << ", " << entry.bytes.size() << " bytes \"" << entry.bytes.substr(0, 200)
        << (entry.bytes.size() > 200 ? "...\"" : "\"");
  }
  return out;
}

}  // namespace kit
