// Wildcard search over one folder on Windows itself: the folder is listed with
// FindFirstFileExW, without short names, and the entries are matched by the same rules as on
// the prefix (wildcard.cpp), so that "?" stands for one character and "*.htm" finds no ".html"
// file through its 8.3 name, and the answers are the same on both systems.
//
// The folder is read once when the search starts and each entry is looked at when it is
// returned, so files deleted by the caller while it walks the results cause no trouble. Entries
// come sorted by name. No job's journal exists on Windows yet, so nothing is set aside that a
// search would have to pass over.
#include <algorithm>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include "platform/codepage.h"
#include "platform/internal.h"
#include "platform/paths.h"
#include "platform/search.h"

#include "platform/system_api_win32.h"

namespace fs = std::filesystem;

namespace win {

namespace {

constexpr DWORD kExcludable = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                              FILE_ATTRIBUTE_VOLUME | FILE_ATTRIBUTE_DIRECTORY;

struct Found {
  std::string name;  // in the code page
  std::wstring wide;
};

}  // namespace

struct FileSearch::State {
  std::optional<fs::path> folder;
  std::vector<Found> names;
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
  WIN32_FIND_DATAW entry;
  HANDLE search = ::FindFirstFileExW((*state_->folder / L"*").c_str(), FindExInfoBasic, &entry,
                                     FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (search == INVALID_HANDLE_VALUE) {
    state_->folder.reset();
    return;
  }
  // "." and ".." come first, in every folder but a drive's root, as Windows lists them on NTFS;
  // a test's own drive C: is a folder to the system, so its listing does not tell.
  const std::string full = GetFullPathName(folderText.empty() ? std::string(".") : folderText);
  if (full.size() != 3) {
    for (const char* dots : {".", ".."}) {
      if (MatchesWildcard(namePattern, dots)) {
        state_->names.push_back({dots, dots[1] ? L".." : L"."});
      }
    }
  }
  const auto firstName = static_cast<std::ptrdiff_t>(state_->names.size());
  do {
    const std::wstring wide = entry.cFileName;
    const std::string ansi = WideToAnsi(std::u16string(wide.begin(), wide.end()));
    const std::u16string back = AnsiToWide(ansi);
    // A name the code page cannot spell could not be addressed by the caller afterwards.
    if (std::u16string(wide.begin(), wide.end()) != back || !MatchesWildcard(namePattern, ansi)) {
      continue;
    }
    if (ansi != "." && ansi != "..") {
      state_->names.push_back({ansi, wide});
    }
  } while (::FindNextFileW(search, &entry));
  ::FindClose(search);
  std::sort(state_->names.begin() + firstName, state_->names.end(),
            [](const Found& a, const Found& b) { return a.name < b.name; });
}

FileSearch::~FileSearch() = default;

bool FileSearch::Next(TSearchRec& found) {
  State& state = *state_;
  while (state.folder && state.next < state.names.size()) {
    const Found& entry = state.names[state.next++];
    const fs::path host = *state.folder / entry.wide;
    const DWORD attributes = detail::HostAttributes(host);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & state.exclude) != 0) {
      continue;
    }
    std::error_code ec;
    const bool isFile = (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    const std::uintmax_t size = isFile ? fs::file_size(host, ec) : 0;
    found.Name = entry.name;
    found.Attr = attributes;
    found.Size = ec ? 0 : size;
    return true;
  }
  return false;
}

}  // namespace win
