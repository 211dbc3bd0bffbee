// The kinds of record that a job's journal holds (journal.h), each one type: its fields, its
// name in the journal's text, what its undo does when the job fails and what its finish does
// when the job has succeeded. The writer, the undo, the finish and the recovery of a killed run
// all go through these types, so they cannot disagree about a record, and a new kind is not
// complete until std::visit finds its Undo and Finish.
//
// Every step can run twice with the same result, as a recovery that is itself cut short runs
// again: a step that moves, deletes or replaces an entry acts only on the object that the record
// names by its device and inode, and does nothing when another one stands at the name.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

#include "platform/host_file.h"

namespace win::journal {

// The object at a name: a file that was renamed keeps it, another file that took the name has
// another. Its inode number and its birth time, which stay as they were when the disk comes back
// under another device number after the machine starts again (device mapper, NVMe, USB and
// btrfs numbers may change); where the file system keeps no birth time, the inode alone.
struct Identity {
  std::uint64_t inode = 0;
  std::int64_t birth = 0;  // nanoseconds since the epoch, or 0

  // The entry at `path` (a link itself, not what it leads to), or none when there is none.
  static std::optional<Identity> Of(const std::filesystem::path& path);
  // The file open at `fd`.
  static std::optional<Identity> OfOpen(int fd);
  // What a path leads to: the prefix's folder, which a link may name.
  static std::optional<Identity> OfFollowed(const std::filesystem::path& path);
  // Whether the entry at `path` is this object.
  bool Is(const std::filesystem::path& path) const;
  bool operator==(const Identity&) const = default;
  bool operator<(const Identity& other) const {
    return inode != other.inode ? inode < other.inode : birth < other.birth;
  }
};

// What the undo and the finish of a record work with besides the record.
class Steps;

// The working folder of the job, whose files are the job's scratch and not journaled: a run that
// was killed leaves them, and its recovery empties the folder.
struct WorkingFolder {
  static constexpr std::string_view kName = "work";
  std::filesystem::path folder;
  Identity identity;
  auto Fields() { return std::tie(folder, identity); }
  auto Fields() const { return std::tie(folder, identity); }
  void Undo(Steps& steps) const;
  void Finish(Steps& steps) const;
};

// A new file's temporary name, noted before the file is made there.
struct TemporaryFile {
  static constexpr std::string_view kName = "temp";
  std::filesystem::path file;
  auto Fields() { return std::tie(file); }
  auto Fields() const { return std::tie(file); }
  void Undo(Steps& steps) const;
  void Finish(Steps& steps) const;
};

// The temporary name was taken by someone else's file: the TemporaryFile record before it
// with the same name is void.
struct ForeignFile {
  static constexpr std::string_view kName = "foreign";
  std::filesystem::path file;
  auto Fields() { return std::tie(file); }
  auto Fields() const { return std::tie(file); }
  void Undo(Steps&) const {}
  void Finish(Steps&) const {}
};

// A finished new file about to take a free name (or one that this job's own file holds).
struct Placement {
  static constexpr std::string_view kName = "place";
  std::filesystem::path temp;
  std::filesystem::path target;
  Identity identity;
  auto Fields() { return std::tie(temp, target, identity); }
  auto Fields() const { return std::tie(temp, target, identity); }
  void Undo(Steps& steps) const;
  void Finish(Steps&) const {}
};

// An entry that the job replaces or deletes, renamed aside in its own folder until the job has
// succeeded; then deleted, or sent to the trash (or kept as "<name>.bak").
struct SetAside {
  static constexpr std::string_view kName = "aside";
  std::filesystem::path entry;
  std::filesystem::path aside;
  Identity identity;
  Disposal disposal = Disposal::Delete;
  auto Fields() { return std::tie(entry, aside, identity, disposal); }
  auto Fields() const { return std::tie(entry, aside, identity, disposal); }
  void Undo(Steps& steps) const;
  void Finish(Steps& steps) const;
};

// An entry renamed to a free name.
struct Move {
  static constexpr std::string_view kName = "move";
  std::filesystem::path from;
  std::filesystem::path to;
  Identity identity;
  auto Fields() { return std::tie(from, to, identity); }
  auto Fields() const { return std::tie(from, to, identity); }
  void Undo(Steps& steps) const;
  void Finish(Steps&) const {}
};

// A folder about to be made.
struct NewFolder {
  static constexpr std::string_view kName = "mkdir";
  std::filesystem::path folder;
  auto Fields() { return std::tie(folder); }
  auto Fields() const { return std::tie(folder); }
  void Undo(Steps& steps) const;
  void Finish(Steps&) const {}
};

// A folder to be removed once the job has succeeded: it holds only what the job set aside.
struct FolderRemoval {
  static constexpr std::string_view kName = "rmdir";
  std::filesystem::path folder;
  auto Fields() { return std::tie(folder); }
  auto Fields() const { return std::tie(folder); }
  void Undo(Steps&) const {}
  void Finish(Steps& steps) const;
};

// An entry's mode and DOS attribute text before they change.
struct Attributes {
  static constexpr std::string_view kName = "attr";
  std::filesystem::path entry;
  Identity identity;
  mode_t mode = 0;
  std::optional<std::string> dosAttrib;
  auto Fields() { return std::tie(entry, identity, mode, dosAttrib); }
  auto Fields() const { return std::tie(entry, identity, mode, dosAttrib); }
  void Undo(Steps& steps) const;
  void Finish(Steps&) const {}
};

// A trash note (.trashinfo) that the finish made for an entry it set aside, before it moves the
// entry into the trash beside it: if the move never happened, the note is a stray.
struct TrashNote {
  static constexpr std::string_view kName = "trashinfo";
  std::filesystem::path note;
  Identity identity;
  std::filesystem::path aside;
  auto Fields() { return std::tie(note, identity, aside); }
  auto Fields() const { return std::tie(note, identity, aside); }
  void Undo(Steps&) const {}
  void Finish(Steps&) const {}
};

// A key of the prefix's registry about to change. `saved` is the file that holds the key as it
// was; where the key did not exist, there is none, and the undo deletes it. A key that existed
// but could not be saved is never changed, so never recorded.
struct RegistryKey {
  static constexpr std::string_view kName = "regkey";
  std::string key;
  std::optional<std::filesystem::path> saved;
  auto Fields() { return std::tie(key, saved); }
  auto Fields() const { return std::tie(key, saved); }
  void Undo(Steps& steps) const;
  void Finish(Steps&) const {}
};

// A program of ours to run once the job has succeeded. Only its kind is written down: what runs
// is fixed here, never read from the journal.
enum class Program {
  RefreshDesktopMenus,  // update-desktop-database over the user's menu entries
};

struct AfterSuccess {
  static constexpr std::string_view kName = "after";
  Program program = Program::RefreshDesktopMenus;
  auto Fields() { return std::tie(program); }
  auto Fields() const { return std::tie(program); }
  void Undo(Steps&) const {}
  void Finish(Steps& steps) const;
};

// The job has succeeded: from here a killed run is finished, not undone.
struct Commit {
  static constexpr std::string_view kName = "commit";
  auto Fields() { return std::tie(); }
  auto Fields() const { return std::tie(); }
  void Undo(Steps&) const {}
  void Finish(Steps&) const {}
};

using Record =
    std::variant<WorkingFolder, TemporaryFile, ForeignFile, Placement, SetAside, Move, NewFolder,
                 FolderRemoval, Attributes, TrashNote, RegistryKey, AfterSuccess, Commit>;

class Steps {
 public:
  // `note` keeps a record that a step adds (a trash note) in the journal.
  Steps(const std::vector<Record>& records, bool recovering,
        std::function<void(const Record&)> note)
      : records_(records), recovering_(recovering), note_(std::move(note)) {}

  const std::vector<Record>& records() const { return records_; }
  // A run that was killed is being completed: its scratch is emptied too.
  bool recovering() const { return recovering_; }
  void Note(const Record& record) { note_(record); }
  // A step that the system refused: the journal stays, so that the next setup program makes it
  // again.
  void Failed(const std::string& why);
  bool failed() const { return failed_; }
  // Folders whose entries changed, flushed before the journal goes.
  void Touched(const std::filesystem::path& entry) { touched_.insert(entry.parent_path()); }
  const std::set<std::filesystem::path>& touched() const { return touched_; }

 private:
  const std::vector<Record>& records_;
  bool recovering_;
  std::function<void(const Record&)> note_;
  bool failed_ = false;
  std::set<std::filesystem::path> touched_;
};

// The program that an AfterSuccess record runs.
std::vector<std::string> ProgramLine(Program program);

// The version of the journal's text that this program writes and reads.
inline constexpr int kFormatVersion = 2;

// A record as one line of the journal's text, without its end: its kind, then its fields,
// blank-separated.
std::string RecordText(const Record& record);
// The record of a line's text; none when the kind is unknown or a field is malformed.
std::optional<Record> ParseRecord(std::string_view text);

// Every path that a record names, for the checks that a recovery makes before it acts.
std::vector<std::filesystem::path> PathsOf(const Record& record);

// A field as the journal writes it: blanks, controls and "%" as %XX, an empty one as "%-".
std::string EscapeField(std::string_view field);
bool UnescapeField(std::string_view field, std::string& out);

// The checksum of each line chains the one before it, so that no line can be cut out, moved or
// brought in from another journal without breaking every checksum after it.
std::uint32_t ChainChecksum(std::uint32_t previous, std::string_view text);

}  // namespace win::journal
