// TZipBuilder::CopyFile: a copy that keeps the source's date and sends the file it replaces to
// the desktop trash (where Wine keeps its Recycle Bin), as the shell's undoable delete does;
// where no trash can take it, the old file is kept beside the new one under a backup name.
// During a job, the replaced file is only set aside until the job has succeeded.
// Unlike a plain copy over the destination, the new file is written under a temporary name
// beside it and renamed into place, so the destination is never a partial file: a copy that
// fails leaves the old destination as it was.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

#include "archive/event_pump.h"
#include "archive/zipbuilder.h"
#include "platform/changes.h"
#include "platform/entry_state.h"
#include "platform/host_file.h"
#include "platform/journal.h"
#include "platform/paths.h"
#include "platform/step_log.h"
#include "platform/stop_signals.h"

namespace fs = std::filesystem;

namespace zip {

namespace {

// Streams source into the temporary file, letting the interface process pending messages
// between pieces. Returns 0 or a kCopy* code.
int CopyContents(int source, int target) {
  switch (win::CopyFileRange(source, 0, target, PumpEvents)) {
    case win::CopyResult::Copied:
      return 0;
    case win::CopyResult::ReadFailed:
      return kCopyReadError;
    case win::CopyResult::WriteFailed:
      break;
  }
  return kCopyWriteError;
}

int CopyReplacing(const std::string& source, const std::string& destination,
                  THowToDelete howToDelete) {
  std::optional<fs::path> from = win::ToHost(source);
  if (!from) {
    return kCopySourceMissing;
  }
  std::optional<fs::path> to = win::ToHost(destination);
  if (!to || to->filename().empty()) {
    return kCopyBadDestination;
  }
  // A pipe in the source's place is no file to copy, and would otherwise hold the copy for ever.
  const win::FileHandle input = win::OpenRegularFile(*from);
  const auto sourceFacts = input ? win::LookAtOpen(input.get()) : std::nullopt;
  if (!sourceFacts) {
    return kCopySourceMissing;
  }
  const bool targetExists = win::LookAt(*to, win::LinkRule::DoNotFollow).has_value();
  if (targetExists) {
    if (const auto resolved = win::LookAt(*to)) {
      // The same file under another name (or through a link): copying it onto itself would
      // first send it to the trash; it is already where it should be.
      if (resolved->SameObject(*sourceFacts)) {
        return 0;
      }
      if (resolved->kind == win::host::EntryKind::Folder) {
        return kCopyBadDestination;
      }
    }
  }

  // The new file under a name of its own beside the destination, removed unless committed.
  win::NewFile copy(*to, 0600);
  if (!copy.ok()) {
    return kCopyWriteError;
  }
  if (int result = CopyContents(input.get(), copy.fd()); result != 0) {
    return result;
  }
  // The source's permissions keep a copied program runnable; its dates are the file's date.
  // A date that cannot be set does not fail the copy.
  win::TakeDatesAndMode(*sourceFacts, copy.fd());
  // A copy that replaces a file is on disk before the old one goes to the trash, so a crash
  // cannot leave neither. A new name has nothing to lose, and waiting there for the disk to
  // take the whole archive would cost an installation more than the copy itself.
  if (targetExists && !win::FlushWithDates(copy.fd())) {
    return kCopyWriteError;
  }

  // The file it replaces goes to the trash, as the shell's undoable delete sends it; while the
  // installation runs it is only set aside, and goes when the installation has succeeded.
  if (!copy.Commit(*to, win::Replace::Existing,
                   howToDelete == THowToDelete::htdAllowUndo ? win::Disposal::Trash
                                                             : win::Disposal::Delete)) {
    return kCopyReplaceError;
  }
  return 0;
}

}  // namespace

std::string CopyFailure(int result, int error) {
  std::string why;
  switch (result) {
    case kCopySourceMissing:
      return "no such file";
    case kCopyBadDestination:
      return "no such drive, or a folder of that name";
    case kCopyReadError:
      why = "cannot read it";
      break;
    case kCopyReplaceError:
      why = "cannot give the copy its name";
      break;
    default:
      why = "cannot write the copy";
      break;
  }
  return error != 0 ? why + " (" + std::strerror(error) + ")" : why;
}

int TZipBuilder::CopyFile(const std::string& source, const std::string& destination) {
  int result = kCopyWriteError;
  errno = 0;
  try {
    result = CopyReplacing(source, destination, HowToDelete);
  } catch (const win::Stopped&) {
    throw;
  } catch (const win::JournalError&) {
    throw;
  } catch (const std::exception&) {
    result = kCopyWriteError;
  }
  const int error = errno;
  if (win::LoggingSteps()) {
    win::LogStep((result == 0 ? "Copied " : "Could not copy ") + win::GetFullPathName(source) +
                 " to " + win::GetFullPathName(destination) +
                 (result == 0 ? "" : ": " + CopyFailure(result, error)));
  }
  errno = error;
  return result;
}

}  // namespace zip
