// NewFile's steps in the program: each passes the test seam and, while a job runs, is recorded
// in its journal first; a file that a commit replaces is set aside until the job has
// succeeded. Without a job, the replaced file goes at once, to the trash when asked.
#include <cerrno>
#include <cstring>

#include "platform/changes.h"
#include "platform/fault_seam.h"
#include "platform/host_entries.h"
#include "platform/host_file.h"
#include "platform/journal.h"
#include "platform/stop_signals.h"
#include "platform/trash.h"

namespace fs = std::filesystem;

namespace win::detail {

bool BeforeNewFile(const fs::path& temp) {
  if (Journal* journal = JournalFor(temp)) {
    journal->NoteTemporaryFile(temp);
  }
  return PassFaultPoint(FileOp::Create);
}

void NewFileNotMade(const fs::path& temp) {
  if (Journal* journal = JournalFor(temp)) {
    journal->ForgetTemporaryFile(temp);
  }
}

bool BeforeNewFileWrite() {
  ThrowIfStopped();
  return PassFaultPoint(FileOp::Write);
}

void FinishNewFile(int fd, const fs::path& temp) {
  if (!JournalFor(temp)) {
    return;
  }
  if (!PassFaultPoint(FileOp::Flush) || !host::FlushFile(fd)) {
    throw JournalError("Cannot put " + temp.parent_path().string() +
                       "/ on the disk: " + std::strerror(errno));
  }
}

void RemoveNewFile(const fs::path& temp) {
  if (PassFaultPoint(FileOp::Delete)) {
    host::DeleteEntry(temp);
  }
}

bool PlaceNewFile(const fs::path& temp, const fs::path& target, Replace rule, Disposal disposal) {
  const auto existing = host::Examine(target);
  const bool exists = existing.has_value();
  if (exists && rule == Replace::Never) {
    errno = EEXIST;
    return false;
  }
  if (exists && existing->kind == host::EntryKind::Folder) {
    errno = EISDIR;
    return false;
  }
  Journal* journal = JournalFor(target);
  if (journal) {
    // A file this job placed is replaced outright; anything else is set aside first.
    const bool overOwn = exists && journal->Placed(target);
    if (exists && !overOwn && !RemoveEntry(target, disposal)) {
      return false;
    }
    const auto mine = journal::Identity::Of(temp);
    if (!mine) {
      return false;
    }
    journal->NotePlacement(temp, target, *mine);
    if (!PassFaultPoint(FileOp::Rename)) {
      return false;
    }
    return overOwn ? host::RenameOver(temp, target) : RenameFileNoReplace(temp, target);
  }
  if (!PassFaultPoint(FileOp::Rename)) {
    return false;
  }
  if (exists && disposal == Disposal::Trash && !MoveToTrash(target, target) &&
      existing->kind == host::EntryKind::File && !KeepAsBackup(target, target)) {
    return false;
  }
  // rename() replaces a link, a pipe or a file of that name and never follows what it
  // replaces.
  return rule == Replace::Existing ? host::RenameOver(temp, target)
                                   : RenameFileNoReplace(temp, target);
}

}  // namespace win::detail
