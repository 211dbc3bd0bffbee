// Wildcard search over one folder (FindFirstFile / FindNextFile / FindClose).
#pragma once

#include <memory>
#include <string>

#include "platform/types.h"

namespace win {

struct TSearchRec {
  std::string Name;  // the entry's name only
  DWORD Attr = 0;
  std::uintmax_t Size = 0;
};

// Searches "folder\pattern" with Windows matching ("*", "?", case-insensitive; "*.*" and
// "x*.*" also match names without a dot). An entry with the hidden, system, volume or folder
// attribute is skipped unless attrMask asks for it; read-only and archive never exclude.
// "." and ".." are reported only for a mask with the folder attribute.
class FileSearch {
 public:
  FileSearch(const std::string& pattern, DWORD attrMask);
  ~FileSearch();
  FileSearch(const FileSearch&) = delete;
  FileSearch& operator=(const FileSearch&) = delete;

  // The next matching entry; false when there is none.
  bool Next(TSearchRec& found);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// True when name matches the pattern by the Windows rules above.
bool MatchesWildcard(const std::string& pattern, const std::string& name);

}  // namespace win
