// What a folder holds, recorded so that a test can show that a run changed nothing it should
// not have, or left exactly the names it should. Links are recorded as links, never followed.
#pragma once

#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace kit {

enum class EntryKind { File, Folder, Link, Other };

struct Entry {
  EntryKind kind = EntryKind::Other;
  unsigned mode = 0;          // st_mode: the type and permission bits
  std::string bytes;          // a file's bytes, a link's target; empty for anything else
  std::string dosAttributes;  // the hidden, system and archive bits the Windows layer keeps
  bool operator==(const Entry&) const = default;
};

// Every entry below a folder by its path relative to the folder ('/' between names). A folder
// that does not exist holds nothing.
using Tree = std::map<std::string, Entry>;
Tree ReadTree(const std::filesystem::path& root);

// The tree without its folders: what a run must leave alone, where the folders that it may
// make or remove on the way do not count.
Tree FilesOf(Tree tree);

// The paths of a tree, sorted.
std::vector<std::string> Paths(const Tree& tree);

// Path -> a file's bytes, or "-> target" for a link: what a reader of the files would see.
std::map<std::string, std::string> Contents(const Tree& tree);

// The names of the entries of one folder, sorted; empty when it does not exist.
std::vector<std::string> FolderNames(const std::filesystem::path& folder);

// An entry as a failed comparison shows it.
std::ostream& operator<<(std::ostream& out, const Entry& entry);

}  // namespace kit
