/*
 * Keeps a text record of what an installation placed in its folder, and decides from it what may
 * be deleted outright. FolderContents::Take notes the folder before a run. WritePlacedFiles walks
 * it afterwards and lists what is new, or still unchanged from the PlacedFiles read earlier. Read
 * drops unsound lines and remembers, by identity, the listed files that still match their size and
 * time.
 */
#include "engine/placed_files.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <string_view>

#include "platform/entry_state.h"
#include "platform/journal.h"
#include "platform/paths.h"
#include "product/product.h"

namespace fs = std::filesystem;

namespace engine {

namespace {

// A file that does not begin with exactly this line is not taken as a record, and found() stays
// false.
constexpr std::string_view kHeader = "Halvenor Player II placed files 1\n";
// A record lists the product's some hundred files; one of megabytes is no record of ours.
constexpr std::size_t kLargestRecord = 4 * 1024 * 1024;

using Identity = std::pair<std::uint64_t, std::uint64_t>;

// Files are matched by device and object number, so one file is the same whatever name reaches it.
Identity IdentityOf(const win::EntryState& info) {
  return {info.device, info.object};
}

// The record's names are UTF-8 on both systems: the host's bytes on Linux, its UTF-16 names on
// Windows.
std::string NameOf(const fs::path& path) {
  const std::u8string name = path.generic_u8string();
  return std::string(name.begin(), name.end());
}

fs::path PathOf(std::string_view name) {
  return fs::path(std::u8string(name.begin(), name.end()));
}

// Folds case one byte at a time with tolower, so only single-byte letters fold.
bool SameNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// The folder's host path, without a final separator.
fs::path FolderHost(const std::string& folder) {
  const auto host = win::ToHost(folder);
  if (!host) {
    return {};
  }
  // A folder given with its final separator normalizes to an empty filename, so its parent is
  // taken. An unmappable folder gives an empty path, which every caller treats as no folder.
  fs::path normal = host->lexically_normal();
  return normal.has_filename() ? normal : normal.parent_path();
}

// The folders inside the installation folder that the installation writes into.
constexpr std::array<const char*, 2> kPlacedFolders{product::RuntimeFolder, product::ManualFolder};

bool IsPlacedFolder(std::string_view name) {
  return std::any_of(kPlacedFolders.begin(), kPlacedFolders.end(),
                     [name](const char* folder) { return SameNoCase(name, folder); });
}

// A name that the record may hold: a file of the folder itself, or the runtime or manual folder
// and anything below them; no step outside, no control character (which also keeps the
// record's lines whole).
bool SoundName(std::string_view name, bool isFolder) {
  // A one-part name is sound only as a file. A deeper name, or a folder, is sound only when its
  // first part is the runtime or manual folder in any letter case. Names such as "a/../b", "a//b"
  // or "/x" are refused.
  if (name.empty() || name.front() == '/' || name.back() == '/') {
    return false;
  }
  if (std::any_of(name.begin(), name.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x20; })) {
    return false;
  }
  std::size_t parts = 0;
  std::string_view first;
  // The bound includes the size, so the part after the last '/' is checked too.
  for (std::size_t start = 0; start <= name.size();) {
    const std::size_t end = std::min(name.find('/', start), name.size());
    const std::string_view part = name.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") {
      return false;
    }
    if (parts++ == 0) {
      first = part;
    }
    start = end + 1;
  }
  return (parts == 1 && !isFolder) || IsPlacedFolder(first);
}

// The entry itself, a link never followed.
std::optional<win::EntryState> Lstat(const fs::path& path) {
  return win::LookAt(path, win::LinkRule::DoNotFollow);
}

bool Is(const std::optional<win::EntryState>& info, win::host::EntryKind kind) {
  return info && info->kind == kind;
}

// Every file and folder that an installation places, relative to the folder: its own files,
// and its runtime and manual folders with everything below them. No link is followed.
template <typename Visit>
void WalkPlaced(const fs::path& folder, const std::string& windowsFolder, Visit visit) {
  // What the running job has set aside goes when it ends: no file of the folder's.
  const win::Journal* journal = win::ActiveJournal();
  const auto setAside = [journal](const fs::path& entry) {
    return journal && journal->IsSetAside(entry.filename().string());
  };
  std::error_code ec;
  // Only regular files of the folder itself are taken; links and subfolders are passed over here.
  // An iteration error ends this loop.
  for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    if (setAside(it->path())) {
      continue;
    }
    if (const auto info = Lstat(it->path()); Is(info, win::host::EntryKind::File)) {
      visit(NameOf(it->path().filename()), *info);
    }
  }
  for (const char* name : kPlacedFolders) {
    // As the installation spells it: an existing folder in any letter case.
    const auto inner = win::ToHost(windowsFolder + "\\" + name);
    const auto info = inner ? Lstat(*inner) : std::nullopt;
    if (!inner || inner->parent_path() != folder || !Is(info, win::host::EntryKind::Folder)) {
      continue;
    }
    visit(NameOf(inner->filename()), *info);
    // By default the iterator does not enter links to folders. Names come out relative to the
    // installation folder, with the placed folder's name first.
    for (auto it = fs::recursive_directory_iterator(*inner, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (setAside(it->path())) {
        continue;
      }
      const auto entry = Lstat(it->path());
      if (!Is(entry, win::host::EntryKind::File) && !Is(entry, win::host::EntryKind::Folder)) {
        continue;
      }
      visit(NameOf(it->path().lexically_relative(folder)), *entry);
    }
  }
}

}  // namespace

// Folders are kept by relative name and files by identity.
FolderContents FolderContents::Take(const std::string& folder) {
  FolderContents contents;
  const fs::path host = FolderHost(folder);
  if (host.empty()) {
    return contents;
  }
  WalkPlaced(host, folder, [&](const std::string& name, const win::EntryState& info) {
    if (info.kind == win::host::EntryKind::Folder) {
      contents.folders_.insert(name);
    } else {
      contents.files_.insert(IdentityOf(info));
    }
  });
  return contents;
}

PlacedFiles PlacedFiles::Read(const std::string& folder) {
  PlacedFiles placed;
  placed.folder_ = FolderHost(folder);
  if (placed.folder_.empty()) {
    return placed;
  }
  std::string text;
  // Read only as a regular file of at most kLargestRecord bytes, with no link followed; any other
  // result leaves an empty record.
  if (win::ReadRegularFile(placed.folder_ / product::PlacedFilesRecord, kLargestRecord, text,
                           win::LinkRule::DoNotFollow) != win::ReadResult::Read ||
      !text.starts_with(kHeader)) {
    return placed;
  }
  placed.found_ = true;
  for (std::size_t start = kHeader.size(); start < text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string_view line = std::string_view(text).substr(start, end - start);
    start = end + 1;
    Entry entry;
    if (line.starts_with("d\t")) {
      entry.isFolder = true;
      entry.name = line.substr(2);
    } else if (line.starts_with("f\t")) {
      // "f <size> <mtime> <name>", tab-separated.
      const std::size_t sizeEnd = line.find('\t', 2);
      const std::size_t timeEnd =
          sizeEnd == std::string_view::npos ? sizeEnd : line.find('\t', sizeEnd + 1);
      if (timeEnd == std::string_view::npos) {
        continue;
      }
      const auto size = std::from_chars(line.data() + 2, line.data() + sizeEnd, entry.size);
      const auto time =
          std::from_chars(line.data() + sizeEnd + 1, line.data() + timeEnd, entry.mtime);
      // Each number must fill its field exactly, so "12x" or an empty field drops the line.
      if (size.ec != std::errc() || size.ptr != line.data() + sizeEnd || time.ec != std::errc() ||
          time.ptr != line.data() + timeEnd) {
        continue;
      }
      entry.name = line.substr(timeEnd + 1);
    } else {
      continue;
    }
    if (!SoundName(entry.name, entry.isFolder)) {
      continue;
    }
    const fs::path host = placed.folder_ / PathOf(entry.name);
    // Unchanged only when it is still reached without links and is still a regular file of the
    // recorded size and time. Its identity, not its name, is what DisposalOf and WritePlacedFiles
    // match later.
    if (!entry.isFolder && placed.Reachable(host)) {
      const auto info = Lstat(host);
      if (Is(info, win::host::EntryKind::File) && info->size == entry.size &&
          info->mtime == entry.mtime) {
        placed.unchanged_.insert(IdentityOf(*info));
      }
    }
    placed.entries_.push_back(std::move(entry));
  }
  return placed;
}

bool PlacedFiles::Inside(const fs::path& entry) const {
  if (folder_.empty()) {
    return false;
  }
  // A leading ".." is outside. A one-part result is a file of the folder itself; a deeper one
  // counts only under a placed folder.
  const fs::path relative = entry.lexically_normal().lexically_relative(folder_);
  if (relative.empty() || *relative.begin() == "..") {
    return false;
  }
  return std::distance(relative.begin(), relative.end()) == 1 ||
         IsPlacedFolder(relative.begin()->string());
}

bool PlacedFiles::Reachable(const fs::path& host) const {
  const fs::path relative = host.lexically_relative(folder_);
  fs::path at = folder_;
  auto part = relative.begin();
  // Checks every part but the last: for "a/b/x", both a and a/b must be real folders, not links. A
  // one-part name checks nothing.
  for (std::size_t left = static_cast<std::size_t>(std::distance(relative.begin(), relative.end()));
       left > 1; --left, ++part) {
    at /= *part;
    if (!Is(Lstat(at), win::host::EntryKind::Folder)) {
      return false;
    }
  }
  return true;
}

win::Disposal PlacedFiles::DisposalOf(const fs::path& entry) const {
  if (!Inside(entry)) {
    return win::Disposal::Delete;
  }
  // The settings and the record at the folder's top level are always deleted.
  if (entry.lexically_normal().parent_path() == folder_) {
    const std::string name = entry.filename().string();
    if (SameNoCase(name, product::SettingsFile) || SameNoCase(name, product::PlacedFilesRecord)) {
      return win::Disposal::Delete;
    }
  }
  // A link holds none of the user's bytes.
  const auto info = Lstat(entry);
  // Deleted: anything that is not a regular file, and any file the record found unchanged. A
  // listed file that has changed, or one never listed, goes to the trash.
  if (!Is(info, win::host::EntryKind::File) || unchanged_.contains(IdentityOf(*info))) {
    return win::Disposal::Delete;
  }
  return win::Disposal::Trash;
}

std::vector<fs::path> PlacedFiles::InnerFiles() const {
  std::vector<fs::path> files;
  for (const Entry& entry : entries_) {
    const fs::path host = folder_ / PathOf(entry.name);
    // A '/' in the name puts the file under a placed folder; top-level files are left out here.
    if (!entry.isFolder && entry.name.find('/') != std::string::npos && Reachable(host) &&
        Is(Lstat(host), win::host::EntryKind::File)) {
      files.push_back(host);
    }
  }
  return files;
}

std::vector<fs::path> PlacedFiles::Folders() const {
  std::vector<const Entry*> listed;
  for (const Entry& entry : entries_) {
    if (entry.isFolder) {
      listed.push_back(&entry);
    }
  }
  // Deepest first by the count of '/', so "a/b" comes before "a" and a folder before its parent;
  // the stable sort keeps record order among equal depths.
  std::stable_sort(listed.begin(), listed.end(), [](const Entry* a, const Entry* b) {
    return std::count(a->name.begin(), a->name.end(), '/') >
           std::count(b->name.begin(), b->name.end(), '/');
  });
  std::vector<fs::path> folders;
  for (const Entry* entry : listed) {
    const fs::path host = folder_ / PathOf(entry->name);
    if (Reachable(host) && Is(Lstat(host), win::host::EntryKind::Folder)) {
      folders.push_back(host);
    }
  }
  return folders;
}

bool WritePlacedFiles(const std::string& folder, const FolderContents& before,
                      const PlacedFiles& earlier) {
  const fs::path host = FolderHost(folder);
  if (host.empty()) {
    return false;
  }
  // Folders are recorded by name, so a folder that the earlier record listed stays listed although
  // it existed before this run.
  std::set<std::string> earlierFolders;
  for (const PlacedFiles::Entry& entry : earlier.entries_) {
    if (entry.isFolder) {
      earlierFolders.insert(entry.name);
    }
  }
  std::vector<std::string> lines;
  WalkPlaced(host, folder, [&](const std::string& name, const win::EntryState& info) {
    const bool isFolder = info.kind == win::host::EntryKind::Folder;
    // Unsound names and the record itself are left out, which also keeps control characters from
    // splitting a line.
    if (!SoundName(name, isFolder) || SameNoCase(name, product::PlacedFilesRecord)) {
      return;
    }
    if (isFolder) {
      if (!before.folders_.contains(name) || earlierFolders.contains(name)) {
        lines.push_back("d\t" + name);
      }
      return;
    }
    // Placed by this run, or by an earlier one and untouched since.
    if (!before.files_.contains(IdentityOf(info)) ||
        earlier.unchanged_.contains(IdentityOf(info))) {
      lines.push_back("f\t" + std::to_string(info.size) + "\t" + std::to_string(info.mtime) + "\t" +
                      name);
    }
  });
  // Sorted so that the same contents always give the same record text.
  std::sort(lines.begin(), lines.end());
  std::string text(kHeader);
  for (const std::string& line : lines) {
    text += line + "\n";
  }
  return win::ReplaceFileContents(host / product::PlacedFilesRecord, text);
}

}  // namespace engine
