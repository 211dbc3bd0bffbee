#include "platform/trash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "platform/host_file.h"
#include "platform/xdg_folders.h"

namespace fs = std::filesystem;

namespace win {

namespace {

// Names tried for one file: "name", then "name.2" up to this.
constexpr int kNameTries = 100;

struct Trash {
  fs::path folder;
  fs::path topDir;  // where Path= is relative to; empty for the home trash, which keeps it whole
};

bool IsOwnFolder(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid();
}

// The folder with files/ and info/, made when missing and only the user's (0700).
bool MakeTrashFolders(const fs::path& trash) {
  for (const fs::path& folder : {trash, trash / "files", trash / "info"}) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
      return false;
    }
    if (!IsOwnFolder(folder)) {
      return false;
    }
  }
  return true;
}

dev_t DeviceOf(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 ? info.st_dev : static_cast<dev_t>(-1);
}

// The top of the file system that holds `path`: the highest folder on its way to the root
// that lies on the same device.
fs::path TopDirectory(const fs::path& path) {
  const dev_t device = DeviceOf(path);
  fs::path top = path.parent_path();
  while (top.has_relative_path() && DeviceOf(top.parent_path()) == device) {
    top = top.parent_path();
  }
  return top;
}

// The device of a path, or of its nearest folder that exists.
dev_t DeviceOfNearest(fs::path path) {
  for (;;) {
    if (const dev_t device = DeviceOf(path); device != static_cast<dev_t>(-1)) {
      return device;
    }
    if (!path.has_relative_path()) {
      return static_cast<dev_t>(-1);
    }
    path = path.parent_path();
  }
}

// The home trash is made with its data folder when the user has none yet; the folders made
// are the user's alone, as desktops make them.
bool MakeHomeTrash(const fs::path& trash) {
  std::vector<fs::path> missing;
  for (fs::path at = trash.parent_path(); at.has_relative_path(); at = at.parent_path()) {
    if (DeviceOf(at) != static_cast<dev_t>(-1)) {
      break;
    }
    missing.push_back(at);
  }
  for (auto folder = missing.rbegin(); folder != missing.rend(); ++folder) {
    if (::mkdir(folder->c_str(), 0700) != 0 && errno != EEXIST) {
      return false;
    }
  }
  return MakeTrashFolders(trash);
}

// A file on the home trash's file system goes there or nowhere; a file elsewhere goes to the
// trash at the top of its own file system.
std::optional<Trash> TrashFor(const fs::path& file) {
  const dev_t device = DeviceOf(file);
  if (const auto xdg = UserXdgFolders(); xdg && DeviceOfNearest(xdg->dataHome) == device) {
    const fs::path home = xdg->dataHome / "Trash";
    if (MakeHomeTrash(home) && DeviceOf(home / "files") == device) {
      return Trash{home, {}};
    }
    return std::nullopt;
  }
  const fs::path top = TopDirectory(file);
  const std::string uid = std::to_string(::getuid());
  // An administrator's shared .Trash, sticky and no link, holds a folder for each user.
  struct stat shared {};
  if (::lstat((top / ".Trash").c_str(), &shared) == 0 && S_ISDIR(shared.st_mode) &&
      (shared.st_mode & S_ISVTX) != 0 && MakeTrashFolders(top / ".Trash" / uid) &&
      DeviceOf(top / ".Trash" / uid) == device) {
    return Trash{top / ".Trash" / uid, top};
  }
  const fs::path own = top / (".Trash-" + uid);
  if (MakeTrashFolders(own) && DeviceOf(own) == device) {
    return Trash{own, top};
  }
  return std::nullopt;
}

// Path= of the .trashinfo: the path's bytes, those outside the unreserved set escaped.
std::string EscapedPath(const std::string& path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : path) {
    const auto b = static_cast<unsigned char>(c);
    const bool keep = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') ||
                      std::string_view("/-_.!~*'()").find(c) != std::string_view::npos;
    if (keep) {
      out += c;
    } else {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 0x0F];
    }
  }
  return out;
}

std::string InfoText(const Trash& trash, const fs::path& original) {
  const std::string path =
      trash.topDir.empty() ? original.string() : original.lexically_relative(trash.topDir).string();
  char date[32] = "";
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
  return "[Trash Info]\nPath=" + EscapedPath(path) + "\nDeletionDate=" + date + "\n";
}

}  // namespace

void RemoveNote(const fs::path& note) {
  struct stat info {};
  if (::lstat(note.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
    return;
  }
  if (info.st_nlink > 1) {
    std::error_code ec;
    for (auto it = fs::directory_iterator(note.parent_path(), ec);
         !ec && it != fs::directory_iterator(); it.increment(ec)) {
      struct stat other {};
      if (it->path() != note && ::lstat(it->path().c_str(), &other) == 0 &&
          other.st_ino == info.st_ino && other.st_dev == info.st_dev) {
        ::unlink(it->path().c_str());
      }
    }
  }
  ::unlink(note.c_str());
}

namespace {

// The note made in place: its name taken by an exclusive create.
bool MoveWithNote(const fs::path& file, const Trash& trash, const std::string& base,
                  const std::string& text) {
  for (int attempt = 1; attempt <= kNameTries; ++attempt) {
    const std::string name = attempt == 1 ? base : base + "." + std::to_string(attempt);
    const fs::path info = trash.folder / "info" / (name + ".trashinfo");
    FileHandle handle(
        ::open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!handle) {
      if (errno == EEXIST) {
        continue;
      }
      return false;
    }
    // The note is on the disk before its entry is in the trash: a power cut after the move
    // leaves no entry whose note is empty.
    if (!WriteAll(handle.get(), text.data(), text.size()) || ::fdatasync(handle.get()) != 0 ||
        !handle.Close()) {
      ::unlink(info.c_str());
      return false;
    }
    if (RenameFileNoReplace(file, trash.folder / "files" / name)) {
      return true;
    }
    const int error = errno;
    ::unlink(info.c_str());
    if (error != EEXIST) {
      return false;
    }
  }
  return false;
}

// The note written whole under the draft's name, on the disk, then linked to each name that
// it tries: a name is told of before the file moves, and the draft goes before the move, so
// that what a kill leaves is a draft or a note that was told of.
bool MoveWithDraft(const fs::path& file, const Trash& trash, const std::string& base,
                   const std::string& text, const fs::path& draft,
                   const std::function<void(const fs::path&, int)>& noteInfo) {
  RemoveNote(draft);
  FileHandle handle(
      ::open(draft.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!handle) {
    return false;
  }
  if (!WriteAll(handle.get(), text.data(), text.size()) || ::fdatasync(handle.get()) != 0) {
    ::unlink(draft.c_str());
    return false;
  }
  fs::path holder = draft;  // a name that holds the note while the next one is tried
  for (int attempt = 1; attempt <= kNameTries; ++attempt) {
    const std::string name = attempt == 1 ? base : base + "." + std::to_string(attempt);
    const fs::path info = trash.folder / "info" / (name + ".trashinfo");
    if (::link(holder.c_str(), info.c_str()) != 0) {
      if (errno == EEXIST) {
        continue;
      }
      break;
    }
    if (noteInfo) {
      noteInfo(info, handle.get());
    }
    ::unlink(holder.c_str());
    holder = info;
    if (RenameFileNoReplace(file, trash.folder / "files" / name)) {
      return true;
    }
    if (errno != EEXIST) {
      break;
    }
  }
  ::unlink(holder.c_str());
  return false;
}

}  // namespace

bool MoveToTrash(const fs::path& file, const fs::path& original, const std::string& draftName,
                 const std::function<void(const fs::path&, int)>& noteInfo) {
  const std::optional<Trash> trash = TrashFor(file);
  if (!trash) {
    return false;
  }
  const std::string text = InfoText(*trash, original);
  const std::string base = original.filename().string();
  if (draftName.empty()) {
    return MoveWithNote(file, *trash, base, text);
  }
  return MoveWithDraft(file, *trash, base, text, trash->folder / "info" / draftName, noteInfo);
}

}  // namespace win
