// A job's journal, kept in the prefix: every change that an installation or a removal makes to
// the file system is written down before it is made, as Windows Installer keeps its rollback
// script. A job that fails or is stopped undoes its changes in reverse; one that succeeds
// disposes of what it set aside; and a job that was killed is completed by the next setup
// program that starts in the prefix, before its own job: undone, or, when it had already
// succeeded, disposed of. The kinds of record are journal_records.h.
//
// Nothing a job replaces or deletes is lost before the job has succeeded: the entry is set
// aside under a name of the journal's in its own folder (a rename, so on the same file
// system), and only the job's success deletes it or sends it to the trash. Files in the
// working folder are the job's scratch, made and emptied by its own life cycle, and are not
// journaled.
//
// What it survives: a killed process, and a power cut. Each record is on the disk before the
// change it guards is made, each new file's data before the file takes its name, and every
// folder that the job changed before the record that marks its success; so after a power cut
// the journal holds every change that the disk holds, and the next run brings the machine to the
// state before the job or to the finished one. A record that a power cut or a kill cut short
// fails its checksum, and its change was never made.
//
// What it trusts: only a journal that this user wrote for this prefix. The file must be a
// regular file of the user's with no other name and mode 0600, in a prefix folder of the user's;
// its header names the user and the prefix; each line's checksum chains the one before; and
// every path in it lies in a place that a job may change. A journal that fails any of these is
// left where it is and nothing is changed.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/host_file.h"
#include "platform/journal_records.h"
#include "platform/stop_signals.h"

namespace win {

// The journal cannot be kept (a full disk, a prefix that cannot be written): the change it was
// to record is not made.
class JournalError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What the next setup program found of an earlier one's journal.
struct Recovery {
  enum class Result {
    None,       // there was none
    Completed,  // it was undone or finished, or set aside as damaged; `message` says which
    Refused,    // it is not this program's to act on, or it could not be read or completed:
                // it stays where it is, nothing was changed, and `message` says why
  };
  Result result = Result::None;
  std::string message;
};

class Journal {
 public:
  // Starts the journal of a job ("installation", "removal") in `file`, which must not exist,
  // and makes it the active one. Until the job is committed or undone, the stop signals only
  // ask it to stop (stop_signals.h). Throws JournalError when it cannot be made.
  Journal(std::filesystem::path file, std::string_view job);
  // Undoes the job unless it was committed or undone.
  ~Journal();
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;

  // The records that the layer's change functions make, each on the disk when the call returns.
  // Each throws JournalError when the record cannot be kept, and, while the job runs, Stopped
  // when a stop has been asked for; the change is then not to be made.
  // `folder` exists and is the job's working folder.
  void NoteWorkingFolder(const std::filesystem::path& folder);
  void NoteTemporaryFile(const std::filesystem::path& file);
  // The temporary file could not be made after all: the name was not ours.
  void ForgetTemporaryFile(const std::filesystem::path& file);
  // `temp` (the object `identity`) is about to take the free name `target`.
  void NotePlacement(const std::filesystem::path& temp, const std::filesystem::path& target,
                     const journal::Identity& identity);
  // Names the place where `entry` (the object `identity`) is to be set aside; the caller renames
  // it there.
  std::filesystem::path NoteSetAside(const std::filesystem::path& entry,
                                     const journal::Identity& identity, Disposal disposal);
  void NoteMove(const std::filesystem::path& from, const std::filesystem::path& to,
                const journal::Identity& identity);
  void NoteNewFolder(const std::filesystem::path& folder);
  // The folder is to be removed once the job has succeeded (it holds only what the job set
  // aside until then).
  void NoteFolderRemoval(const std::filesystem::path& folder);
  // The attributes that `entry` has before they change: its mode and its DOS attribute text.
  void NoteAttributes(const std::filesystem::path& entry, const journal::Identity& identity,
                      mode_t mode, const std::optional<std::string>& dosAttrib);
  // A program of ours to run once the job has succeeded.
  void NoteAfterSuccess(journal::Program program);
  // A file of the journal's own beside it, for what the job keeps until its end (a registry
  // key as it was); it is removed when the job ends, however it ends.
  std::filesystem::path NoteKeepingFile();
  // A registry key is about to change: the undo puts back `saved`, the key as it was, or
  // deletes the key where it did not exist (no file).
  void NoteRegistryKey(const std::string& key, const std::optional<std::filesystem::path>& saved);

  // Whether the entry (not followed if a link) is one that this job placed, so that it may
  // be replaced or deleted without being set aside.
  bool Placed(const std::filesystem::path& entry) const;
  // Whether the entry lies directly in the working folder.
  bool InWorkingFolder(const std::filesystem::path& entry) const;
  // Whether a file name is one of the entries this job set aside, which no search shows.
  bool IsSetAside(const std::string& name) const { return asideNames_.contains(name); }
  // Whether the folder is to be removed once the job has succeeded.
  bool RemovesFolder(const std::filesystem::path& folder) const {
    return removedFolders_.contains(folder.string());
  }

  // Undoes every change in reverse and removes the journal.
  void RollBack();
  // Puts every change that the job made on the disk and marks the job done; then deletes or
  // trashes what it set aside, removes the folders it emptied, runs what was to run after it,
  // and removes the journal. Throws JournalError, with nothing marked, when the changes or the
  // mark cannot be put on the disk; the job is then to be undone.
  void Commit();
  bool Ended() const { return ended_; }

  // Completes the journal that a killed job left in `file` (see Recovery). Call it while holding
  // the prefix's lock.
  static Recovery Recover(const std::filesystem::path& file);

 private:
  // A journal read back from its file, to be recovered.
  Journal(std::filesystem::path file, FileHandle handle, std::vector<journal::Record> records,
          std::uint32_t checksum);

  // Writes the record and puts it on the disk.
  void Append(const journal::Record& record);
  void Keep(const journal::Record& record);
  // Runs each record's undo (in reverse) or finish; false when a step failed.
  bool UndoAll();
  bool FinishAll();
  void Close(bool completed);
  // Flushes every folder in which the job changed an entry.
  bool FlushFolders(const std::set<std::filesystem::path>& folders) const;

  std::filesystem::path file_;
  FileHandle handle_;
  std::vector<journal::Record> records_;
  std::uint32_t checksum_ = 0;
  std::string id_;
  unsigned asides_ = 0;
  unsigned kept_ = 0;
  std::set<journal::Identity> placed_;
  std::optional<journal::Identity> working_;
  std::set<std::string> asideNames_;
  std::set<std::string> removedFolders_;
  std::set<std::filesystem::path> changedFolders_;
  bool ended_ = false;
  bool recovering_ = false;
  std::optional<StopSignals> stopSignals_;
};

// The journal of the job that is running, or none.
Journal* ActiveJournal();
// The journal that records a change at `entry`: the active one, unless the entry lies in the
// working folder, whose files are the job's scratch.
Journal* JournalFor(const std::filesystem::path& entry);

// Where a prefix keeps its journal: beside the lock that one setup program at a time holds.
std::filesystem::path JournalFile();

}  // namespace win
