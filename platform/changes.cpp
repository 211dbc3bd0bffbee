#include "platform/changes.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include "platform/child_process.h"
#include "platform/fault_seam.h"
#include "platform/host_entries.h"
#include "platform/host_file.h"
#include "platform/paths.h"
#include "platform/prefix.h"
#include "platform/step_log.h"
#include "platform/stop_signals.h"

namespace fs = std::filesystem;

namespace win {

namespace {

// What the job set aside, and folders that go with it, are no longer the folder's.
bool OnlySetAsideIn(const fs::path& folder, const Journal& journal) {
  std::error_code ec;
  for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    if (!journal.IsSetAside(it->path().filename().string()) && !journal.RemovesFolder(it->path())) {
      return false;
    }
  }
  return !ec;
}

// A change that was made goes into the log.
bool Logged(bool done, const std::string& line) {
  if (done && LoggingSteps()) {
    LogStep(line);
  }
  return done;
}

}  // namespace

bool MakeFolder(const fs::path& folder, mode_t mode) {
  if (Journal* journal = JournalFor(folder)) {
    if (host::Examine(folder)) {
      errno = EEXIST;
      return false;
    }
    journal->NoteNewFolder(folder);
  }
  return Logged(PassFaultPoint(FileOp::MakeFolder) && host::MakeOneFolder(folder, mode),
                "Created folder " + LogName(folder));
}

bool MakeFolders(const fs::path& folder, mode_t mode) {
  std::error_code ec;
  if (fs::is_directory(folder, ec)) {
    return true;
  }
  if (folder.has_relative_path() && folder.parent_path() != folder) {
    MakeFolders(folder.parent_path(), mode);
  }
  MakeFolder(folder, mode);
  return fs::is_directory(folder, ec);
}

bool RemoveEntry(const fs::path& entry, Disposal disposal) {
  const auto info = host::Examine(entry);
  if (!info) {
    return false;
  }
  if (info->kind == host::EntryKind::Folder) {
    errno = EISDIR;
    return false;
  }
  Journal* journal = JournalFor(entry);
  // What the job placed itself has nothing to give back: the undo of its placement is enough.
  if (journal && !journal->Placed(entry)) {
    const auto identity = journal::Identity::Of(entry);
    if (!identity) {
      return false;
    }
    const fs::path aside = journal->NoteSetAside(entry, *identity, disposal);
    return Logged(PassFaultPoint(FileOp::Rename) && RenameFileNoReplace(entry, aside),
                  "Deleted " + LogName(entry));
  }
  return Logged(PassFaultPoint(FileOp::Delete) && host::DeleteEntry(entry),
                "Deleted " + LogName(entry));
}

bool RemoveFolder(const fs::path& folder) {
  if (Journal* journal = JournalFor(folder)) {
    if (const auto info = host::Examine(folder); !info || info->kind != host::EntryKind::Folder) {
      errno = ENOTDIR;
      return false;
    }
    if (!OnlySetAsideIn(folder, *journal)) {
      errno = ENOTEMPTY;
      return false;
    }
    journal->NoteFolderRemoval(folder);
    return true;
  }
  return Logged(PassFaultPoint(FileOp::RemoveFolder) && host::RemoveEmptyFolder(folder),
                "Removed folder " + LogName(folder));
}

bool RenameEntry(const fs::path& from, const fs::path& to) {
  if (Journal* journal = JournalFor(from)) {
    const auto identity = journal::Identity::Of(from);
    if (!identity) {
      return false;
    }
    journal->NoteMove(from, to, *identity);
  }
  return Logged(PassFaultPoint(FileOp::Rename) && RenameFileNoReplace(from, to),
                "Renamed " + LogName(from) + " to " + LogName(to));
}

bool BeforeAttributeChange(const fs::path& entry) {
  if (Journal* journal = JournalFor(entry)) {
    const auto identity = journal::Identity::Of(entry);
    const auto info = host::Examine(entry);
    if (!identity || !info) {
      return false;
    }
    journal->NoteAttributes(entry, *identity, static_cast<mode_t>(info->mode),
                            host::DosAttributes(entry));
  }
  return PassFaultPoint(FileOp::Attributes);
}

void RunAfterSuccess(journal::Program program) {
  if (Journal* journal = ActiveJournal()) {
    journal->NoteAfterSuccess(program);
    return;
  }
  if (const std::vector<std::string> argv = journal::ProgramLine(program); !argv.empty()) {
    LogStep(Describe(argv, RunWithDeadline(argv, kHelperDeadline)));
  }
}

namespace {

// Before a job changes a key, the key as it stands goes into a file of the journal's, or the
// journal notes that there was none. False, and `why`, when the key exists but could not be kept:
// it is then not to be changed, since nothing could bring it back.
bool KeepRegistryKey(const std::string& key, std::string& why) {
  Journal* journal = ActiveJournal();
  if (!journal) {
    return true;
  }
  const fs::path saved = journal->NoteKeepingFile();
  switch (ExportRegistryKey(key, saved, why)) {
    case KeyExport::Saved:
      journal->NoteRegistryKey(key, saved);
      return true;
    case KeyExport::Missing:
      host::DeleteEntry(saved);
      journal->NoteRegistryKey(key, std::nullopt);
      return true;
    case KeyExport::Failed:
      host::DeleteEntry(saved);
      why = "the key as it was could not be kept (" + why + "), so it is left as it is";
      return false;
  }
  return false;
}

}  // namespace

bool SetRegistryKey(const std::string& key, const std::vector<RegistryValue>& values,
                    std::string& why) {
  if (!KeepRegistryKey(key, why)) {
    return false;
  }
  // The values travel in a file of their own, written as any other and gone afterwards.
  NewFile file(JobsFolder() / ".qzr-setup-values.reg", 0600);
  const std::string bytes = RegistryFile(key, values);
  if (!file.ok() || !file.Write(bytes.data(), bytes.size()) || !file.Close()) {
    why = std::string("cannot write the values: ") + std::strerror(errno);
    return false;
  }
  const fs::path temp = file.temporaryPath();
  return Logged(ImportRegistryFile(temp, why), "Registered " + key);
}

bool RemoveRegistryKey(const std::string& key, std::string& why) {
  if (!KeepRegistryKey(key, why)) {
    return false;
  }
  return Logged(DeleteRegistryKey(key, why), "Deleted the registry key " + key);
}

bool WriteFile(int fd, const void* data, std::size_t size) {
  ThrowIfStopped();
  return PassFaultPoint(FileOp::Write) && WriteAll(fd, data, size);
}

CopyResult CopyFileRange(int from, off_t offset, int to, const std::function<void()>& between) {
  // Large pieces: each is one step that a stop, the seam or `between` can come between.
  constexpr std::size_t kPiece = 8 * 1024 * 1024;
  bool inKernel = true;
  std::vector<char> buffer;
  for (;; between ? between() : void()) {
    ThrowIfStopped();
    if (!PassFaultPoint(FileOp::Write)) {
      return CopyResult::WriteFailed;
    }
    if (inKernel) {
      const std::int64_t n = host::CopyInKernel(from, offset, to, kPiece);
      if (n > 0) {
        continue;
      }
      if (n == 0) {
        return CopyResult::Copied;
      }
      if (errno == EINTR) {
        continue;
      }
      // File systems that cannot copy between these files, and failures, whose side only the
      // bytes coming by can tell: the rest is read and written.
      inKernel = false;
      buffer.resize(1024 * 1024);
    }
    const std::int64_t n =
        host::ReadAt(from, buffer.data(), buffer.size(), static_cast<std::uint64_t>(offset));
    if (n < 0) {
      return CopyResult::ReadFailed;
    }
    if (n == 0) {
      return CopyResult::Copied;
    }
    if (!WriteAll(to, buffer.data(), static_cast<std::size_t>(n))) {
      return CopyResult::WriteFailed;
    }
    offset += n;
  }
}

}  // namespace win
