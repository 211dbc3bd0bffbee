// Wildcard search over one folder, as FindFirstFile/FindNextFile and the class library's
// FindFirst/FindNext (with its attribute mask) give it to the program.
//
// The folder is read once when the search starts and each entry is looked at when it is
// returned, so files deleted by the caller while it walks the results cause no trouble. Entries
// come sorted by name, which makes the order dependable on every host file system. Short 8.3
// names do not exist here, so "?" always stands for exactly one character.
#include "platform/search.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <vector>

#include "platform/codepage.h"
#include "platform/internal.h"
#include "platform/journal.h"
#include "platform/paths.h"

namespace fs = std::filesystem;

namespace win {

namespace {

constexpr DWORD kExcludable = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                              FILE_ATTRIBUTE_VOLUME | FILE_ATTRIBUTE_DIRECTORY;

}  // namespace

struct FileSearch::State {
  std::optional<fs::path> folder;
  std::vector<std::string> names;  // Windows-1252
  std::size_t next = 0;
  DWORD exclude = 0;
};

FileSearch::FileSearch(const std::string& pattern, DWORD attrMask)
    : state_(std::make_unique<State>()) {
  state_->exclude = ~attrMask & kExcludable;
  const std::string folderText = ExtractFilePath(pattern);
  const std::string namePattern = ExtractFileName(pattern);
  if (namePattern.empty()) {
    return;  // "C:\dir\" names no entries, as FindFirstFile answers
  }
  state_->folder = ToHost(folderText.empty() ? std::string(".") : folderText);
  std::error_code ec;
  if (!state_->folder || !fs::is_directory(*state_->folder, ec)) {
    state_->folder.reset();
    return;
  }
  const std::string full = GetFullPathName(folderText.empty() ? std::string(".") : folderText);
  const bool driveRoot = full.size() == 3;
  if (!driveRoot) {
    for (const char* dots : {".", ".."}) {
      if (MatchesWildcard(namePattern, dots)) {
        state_->names.emplace_back(dots);
      }
    }
  }
  const Journal* journal = ActiveJournal();
  for (auto it = fs::directory_iterator(*state_->folder, ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    const std::string host = it->path().filename().string();
    // What the running job has set aside is gone as far as the job is concerned.
    if (journal && journal->IsSetAside(host)) {
      continue;
    }
    const std::string ansi = Utf8ToAnsi(host);
    // A name the code page cannot spell could not be addressed by the caller afterwards.
    if (AnsiToUtf8(ansi) == host && MatchesWildcard(namePattern, ansi)) {
      state_->names.push_back(ansi);
    }
  }
  // "." and ".." first, as Windows lists them; the rest by name.
  const auto firstName = state_->names.begin() +
                         std::count_if(state_->names.begin(), state_->names.end(),
                                       [](const std::string& n) { return n == "." || n == ".."; });
  std::sort(firstName, state_->names.end());
}

FileSearch::~FileSearch() = default;

bool FileSearch::Next(TSearchRec& found) {
  State& state = *state_;
  while (state.folder && state.next < state.names.size()) {
    const std::string& name = state.names[state.next++];
    const fs::path host = *state.folder / AnsiToUtf8(name);
    const DWORD attributes = detail::HostAttributes(host);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & state.exclude) != 0) {
      continue;
    }
    std::error_code ec;
    const bool isFile = (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    const std::uintmax_t size = isFile ? fs::file_size(host, ec) : 0;
    found.Name = name;
    found.Attr = attributes;
    found.Size = ec ? 0 : size;
    return true;
  }
  return false;
}

}  // namespace win
