/*
 * Keeps a setup job's journal: every change is appended as a line of text ending in a checksum
 * computed from the line before, and the line is flushed before the job goes on. The constructor
 * writes and flushes the header and only then makes the journal the active one. Commit flushes the
 * changed folders, appends a Commit record and finishes every record in order. A journal that ends
 * without Commit undoes its records newest first. Recover reads a journal left by an earlier run,
 * checks its owner, header, checksum chain and paths, cuts a torn last line, and then finishes it
 * when it holds a Commit record and undoes it otherwise.
 */
#include "platform/journal.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>

#include "platform/fault_seam.h"
#include "platform/host_entries.h"
#include "platform/prefix.h"
#include "platform/step_log.h"
#include "platform/xdg_folders.h"

namespace fs = std::filesystem;

namespace win {

namespace {

using journal::Record;

// The header's first word; Recover treats a file whose first word differs as damaged, not as
// another format.
constexpr char kMagic[] = "qzr-setup-journal";
// A journal is a few hundred lines; anything far larger is not one of ours.
constexpr std::size_t kLargestJournal = 64 * 1024 * 1024;

// The journal that ActiveJournal and JournalFor give out. Only the job's constructor sets it, once
// the header is on the disk; Close or the destructor of that same journal clears it. A recovering
// journal never becomes active.
Journal*& Active() {
  static Journal* active = nullptr;
  return active;
}

// Eight hex digits from one draw and four from a second, cut to 16 bits; it names this journal's
// set-aside and keeping files and a damaged copy.
std::string RandomId() {
  std::random_device random;
  char id[24];
  std::snprintf(id, sizeof id, "%08x%04x", random(), random() & 0xFFFF);
  return id;
}

// Eight digits for a 32-bit value, which gives the ten-character " *" mark and checksum that
// CheckedText requires.
std::string Hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%08x", value);
  return text;
}

// The line as the journal holds it: its text and the checksum that chains it to the line
// before.
std::string Line(std::string_view text, std::uint32_t checksum) {
  std::string line(text);
  line += " *";
  line += Hex(checksum);
  line += '\n';
  return line;
}

// A line's text, when its checksum chains it to `previous`; `checksum` becomes its own.
std::optional<std::string_view> CheckedText(std::string_view line, std::uint32_t previous,
                                            std::uint32_t& checksum) {
  // rfind finds the " *" that Line added even when the record text holds one; the length test
  // fails a line cut anywhere inside its checksum.
  const std::size_t mark = line.rfind(" *");
  if (mark == std::string_view::npos || line.size() - mark != 10) {
    return std::nullopt;
  }
  const std::string_view text = line.substr(0, mark);
  // The value is computed from both the previous line's checksum and this text, so each line's
  // check depends on the line before it.
  const std::uint32_t computed = journal::ChainChecksum(previous, text);
  if (line.substr(mark + 2) != Hex(computed)) {
    return std::nullopt;
  }
  checksum = computed;
  return text;
}

// The jobs folder's inode and birth, with links followed, or "-" when it cannot be examined;
// Recover compares it with the header's sixth word.
std::string PrefixIdentity() {
  const auto identity = journal::Identity::OfFollowed(JobsFolder());
  if (!identity) {
    return "-";
  }
  return std::to_string(identity->inode) + ":" + std::to_string(identity->birth);
}

// Splits at each single space: "a b" gives {a, b} and "a  b" gives {a, "", b}, while a trailing
// space adds no empty word. The header's word count therefore depends on exact spacing.
std::vector<std::string_view> Words(std::string_view text) {
  std::vector<std::string_view> words;
  while (!text.empty()) {
    const std::size_t blank = text.find(' ');
    words.push_back(text.substr(0, blank));
    text = blank == std::string_view::npos ? std::string_view() : text.substr(blank + 1);
  }
  return words;
}

// Flushes a folder (or file) so that the entries it holds are on the disk. One that is gone
// has nothing left to flush.
bool Flush(const fs::path& path) {
  // A refused fault point counts as a failed flush, and the entries are not flushed.
  return PassFaultPoint(FileOp::Flush) && host::FlushEntries(path);
}

// The places that a job may change: the prefix and its drives, and the user's menu, icon and
// trash folders. A path of a journal lies in one of them, with no "." or ".." on its way.
bool InPlacesOfJobs(const fs::path& path) {
  if (!path.is_absolute()) {
    return false;
  }
  // A ".", ".." or empty component (from a final separator) refuses the path, because the
  // comparison below works on names alone and a path could otherwise climb out of a place.
  for (const fs::path& part : path.relative_path()) {
    if (part == "." || part == ".." || part.empty()) {
      return false;
    }
  }
  // The jobs folder as named and also with its links resolved as far as they exist, so a record
  // written under either spelling matches.
  std::vector<fs::path> places = {JobsFolder()};
  std::error_code ec;
  places.push_back(fs::weakly_canonical(JobsFolder(), ec));
  for (char drive = 'a'; drive <= 'z'; ++drive) {
    if (const auto root = DriveRoot(drive)) {
      places.push_back(*root);
    }
  }
  if (const auto xdg = UserXdgFolders()) {
    places.push_back(xdg->dataHome);
    places.push_back(xdg->configHome);
  }
  // A path lies in a place when the place's normalized components lead the path's. For example,
  // /home/u/.local/share/applications/x matches /home/u/.local/share, but /home/u/.local/sharex
  // does not, because whole components are compared.
  return std::any_of(places.begin(), places.end(), [&](const fs::path& place) {
    const fs::path root = place.lexically_normal();
    auto at = path.begin();
    for (const fs::path& part : root) {
      if (part.empty()) {
        continue;  // the end of a root with a final separator
      }
      if (at == path.end() || *at != part) {
        return false;
      }
      ++at;
    }
    return true;
  });
}

// Where a journal that is damaged is kept for someone to look at: a name of its own, so that
// any number of them never stand in each other's way.
std::optional<fs::path> KeepDamaged(const fs::path& file) {
  char stamp[32] = "";
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  // Each try uses the time to the second and a fresh id. Only EEXIST leads to another try, up to
  // 16 in all; any other failure gives up.
  for (int attempt = 0; attempt < 16; ++attempt) {
    fs::path damaged = file;
    damaged += std::string(".damaged-") + stamp + "-" + RandomId();
    if (PassFaultPoint(FileOp::Rename) && RenameFileNoReplace(file, damaged)) {
      return damaged;
    }
    if (errno != EEXIST) {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

}  // namespace

// Further steps still run; UndoAll and FinishAll read failed() only after every record has had its
// turn.
void journal::Steps::Failed(const std::string& why) {
  failed_ = true;
  LogStep(why);
}

Journal* ActiveJournal() {
  return Active();
}

// Returns null for an entry whose folder is the one NoteWorkingFolder recorded, just as when no
// job runs.
Journal* JournalFor(const fs::path& entry) {
  Journal* journal = Active();
  return journal && !journal->InWorkingFolder(entry) ? journal : nullptr;
}

fs::path JournalFile() {
  return JobsFolder() / ".qzr-setup-journal";
}

// When the header cannot be written and flushed, the file is deleted and JournalError is thrown,
// so the journal never becomes active without a whole header on the disk. The header holds eight
// words: magic, format, escaped job, process id, user id, prefix identity, escaped jobs folder and
// id.
Journal::Journal(fs::path file, std::string_view job) : file_(std::move(file)), id_(RandomId()) {
  const auto fail = [this](int error) {
    throw JournalError("Cannot keep the setup journal " + file_.string() + ": " +
                       std::strerror(error));
  };
  if (!PassFaultPoint(FileOp::Journal)) {
    fail(errno);
  }
  handle_ = host::CreatePrivateFile(file_);
  if (!handle_) {
    fail(errno);
  }
  const std::string header =
      std::string(kMagic) + " " + std::to_string(journal::kFormatVersion) + " " +
      journal::EscapeField(job) + " " + std::to_string(host::ProcessId()) + " " + host::UserId() +
      " " + PrefixIdentity() + " " + journal::EscapeField(JobsFolder().string()) + " " + id_;
  // The header chains from 0, as Recover checks it.
  checksum_ = journal::ChainChecksum(0, header);
  const std::string line = Line(header, checksum_);
  if (!WriteAll(handle_.get(), line.data(), line.size()) || !host::FlushFile(handle_.get()) ||
      !Flush(file_.parent_path())) {
    // errno is saved before Close and DeleteEntry can change it.
    const int error = errno;
    handle_.Close();
    host::DeleteEntry(file_);
    fail(error);
  }
  Active() = this;
  // From here until Close resets it, a signal does not have its usual effect.
  stopSignals_.emplace();
}

// Used by Recover: the file is already open and cut after its last whole record, and `checksum` is
// that record's. recovering_ keeps the destructor from rolling back and Append from checking for a
// stop.
Journal::Journal(fs::path file, FileHandle handle, std::vector<Record> records,
                 std::uint32_t checksum)
    : file_(std::move(file)),
      handle_(std::move(handle)),
      records_(std::move(records)),
      checksum_(checksum),
      id_(RandomId()),
      recovering_(true) {}

Journal::~Journal() {
  // An unfinished job's journal is undone when it goes, for example when an exception leaves the
  // job; a recovering one is closed by Recover itself.
  if (!ended_ && !recovering_) {
    RollBack();
  }
  if (Active() == this) {
    Active() = nullptr;
  }
}

void Journal::Append(const Record& record) {
  // Undoing and finishing go on whatever was asked meanwhile; only the job itself stops.
  if (!recovering_ && !ended_) {
    ThrowIfStopped();
  }
  const std::string text = journal::RecordText(record);
  const std::uint32_t checksum = journal::ChainChecksum(checksum_, text);
  const std::string line = Line(text, checksum);
  // The size before the write, so a partial line can be cut away; when the size is unknown,
  // nothing is cut.
  const auto before = host::SizeOf(handle_.get());
  if (!PassFaultPoint(FileOp::Journal) || !WriteAll(handle_.get(), line.data(), line.size()) ||
      !host::FlushFile(handle_.get())) {
    const int error = errno;
    // What was written of the line goes again, so that whatever comes after it still chains.
    if (before) {
      host::CutFile(handle_.get(), *before);
    }
    throw JournalError("Cannot write the setup journal " + file_.string() + ": " +
                       std::strerror(error));
  }
  // The chain and the kept records advance only after the line is flushed, so a failed Append
  // leaves both as they were.
  checksum_ = checksum;
  Keep(record);
}

// What the job knows of its records while it runs.
void Journal::Keep(const Record& record) {
  // A ForeignFile is not kept. Instead it removes the latest TemporaryFile of the same path: with
  // [Temp a, Temp b, Temp a], the third record goes.
  if (const auto* foreign = std::get_if<journal::ForeignFile>(&record)) {
    const auto temp = std::find_if(records_.rbegin(), records_.rend(), [&](const Record& r) {
      const auto* t = std::get_if<journal::TemporaryFile>(&r);
      return t && t->file == foreign->file;
    });
    if (temp != records_.rend()) {
      records_.erase(std::next(temp).base());
    }
    return;
  }
  // These sets feed Commit's flush (changedFolders_) and Placed (placed_).
  if (const auto* placement = std::get_if<journal::Placement>(&record)) {
    placed_.insert(placement->identity);
    changedFolders_.insert(placement->target.parent_path());
  } else if (const auto* aside = std::get_if<journal::SetAside>(&record)) {
    asideNames_.insert(aside->aside.filename().string());
    changedFolders_.insert(aside->entry.parent_path());
  } else if (const auto* move = std::get_if<journal::Move>(&record)) {
    changedFolders_.insert(move->from.parent_path());
    changedFolders_.insert(move->to.parent_path());
  } else if (const auto* folder = std::get_if<journal::NewFolder>(&record)) {
    changedFolders_.insert(folder->folder.parent_path());
  } else if (const auto* removal = std::get_if<journal::FolderRemoval>(&record)) {
    removedFolders_.insert(removal->folder.string());
  } else if (const auto* attributes = std::get_if<journal::Attributes>(&record)) {
    // For Attributes the entry itself is flushed, not its folder.
    changedFolders_.insert(attributes->entry);
  } else if (const auto* working = std::get_if<journal::WorkingFolder>(&record)) {
    working_ = working->identity;
  }
  records_.push_back(record);
}

void Journal::NoteWorkingFolder(const fs::path& folder) {
  // Throws before anything is appended when the folder cannot be examined.
  const auto identity = journal::Identity::Of(folder);
  if (!identity) {
    throw JournalError("Cannot find the working folder " + folder.string() + ": " +
                       std::strerror(errno));
  }
  Append(journal::WorkingFolder{folder, *identity});
}

void Journal::NoteTemporaryFile(const fs::path& file) {
  Append(journal::TemporaryFile{file});
}

void Journal::ForgetTemporaryFile(const fs::path& file) {
  // The line stays in the file, so a recovery's Keep drops the same temporary.
  Append(journal::ForeignFile{file});
}

void Journal::NotePlacement(const fs::path& temp, const fs::path& target,
                            const journal::Identity& identity) {
  Append(journal::Placement{temp, target, identity});
}

fs::path Journal::NoteSetAside(const fs::path& entry, const journal::Identity& identity,
                               Disposal disposal) {
  // A name no one else uses: the journal's own id and a count. Hidden from desktops, and from
  // the program's own searches.
  const std::string name = ".qzr~" + id_ + "-" + std::to_string(++asides_) + ".old";
  // The name is returned only after its record is on the disk, so the caller renames to a name
  // that is already recorded.
  fs::path aside = entry.parent_path() / name;
  Append(journal::SetAside{entry, aside, identity, disposal});
  return aside;
}

void Journal::NoteMove(const fs::path& from, const fs::path& to,
                       const journal::Identity& identity) {
  Append(journal::Move{from, to, identity});
}

void Journal::NoteNewFolder(const fs::path& folder) {
  Append(journal::NewFolder{folder});
}

void Journal::NoteFolderRemoval(const fs::path& folder) {
  Append(journal::FolderRemoval{folder});
}

void Journal::NoteAttributes(const fs::path& entry, const journal::Identity& identity, mode_t mode,
                             const std::optional<std::string>& dosAttrib) {
  // Only the low twelve permission and special bits are recorded; the file-type bits are dropped.
  Append(journal::Attributes{entry, identity, static_cast<mode_t>(mode & 07777), dosAttrib});
}

void Journal::NoteAfterSuccess(journal::Program program) {
  // Once is enough for a program that refreshes what the job changed.
  const bool noted = std::any_of(records_.begin(), records_.end(), [&](const Record& record) {
    const auto* after = std::get_if<journal::AfterSuccess>(&record);
    return after && after->program == program;
  });
  if (!noted) {
    Append(journal::AfterSuccess{program});
  }
}

fs::path Journal::NoteKeepingFile() {
  fs::path file = file_;
  // The journal's name plus "-<id>-<count>.reg", recorded as a temporary file before its name is
  // returned.
  file += "-" + id_ + "-" + std::to_string(++kept_) + ".reg";
  NoteTemporaryFile(file);
  return file;
}

void Journal::NoteRegistryKey(const std::string& key, const std::optional<fs::path>& saved) {
  Append(journal::RegistryKey{key, saved});
}

bool Journal::Placed(const fs::path& entry) const {
  const auto identity = journal::Identity::Of(entry);
  return identity && placed_.contains(*identity);
}

// Compares the identity of the entry's folder, links followed, with the one NoteWorkingFolder
// took; false until that call.
bool Journal::InWorkingFolder(const fs::path& entry) const {
  if (!working_) {
    return false;
  }
  const auto folder = journal::Identity::OfFollowed(entry.parent_path());
  return folder && *folder == *working_;
}

bool Journal::UndoAll() {
  // A copy: a step may add a record.
  const std::vector<Record> records = records_;
  journal::Steps steps(records, recovering_, [this](const Record& record) { Append(record); });
  // Newest first, so each change is undone over the state it left. A record that a step appends
  // goes into records_ and the file, not into the copy being walked.
  for (auto record = records.rbegin(); record != records.rend(); ++record) {
    std::visit([&](const auto& kind) { kind.Undo(steps); }, *record);
  }
  // When a step failed, no folder is flushed and the result is false, so Close keeps the journal.
  return !steps.failed() && FlushFolders(steps.touched());
}

bool Journal::FinishAll() {
  const std::vector<Record> records = records_;
  journal::Steps steps(records, recovering_, [this](const Record& record) {
    try {
      Append(record);
    } catch (const JournalError&) {
      // Without the note a run cut short here leaves a stray note in the trash; the move
      // itself goes on.
    }
  });
  // Oldest first, the order in which the job made the changes.
  for (const Record& record : records) {
    std::visit([&](const auto& kind) { kind.Finish(steps); }, record);
  }
  return !steps.failed() && FlushFolders(steps.touched());
}

bool Journal::FlushFolders(const std::set<fs::path>& folders) const {
  bool flushed = true;
  // Every folder is tried, even after one has failed, and each failure is logged.
  for (const fs::path& folder : folders) {
    if (!Flush(folder)) {
      LogStep("Could not flush " + folder.string() + ": " + std::strerror(errno));
      flushed = false;
    }
  }
  return flushed;
}

void Journal::Close(bool completed) {
  ended_ = true;
  // From here a signal has its usual effect again: there is nothing left to undo.
  stopSignals_.reset();
  handle_.Close();
  // When the delete fails or its fault point refuses, the file stays on the disk with no log line.
  if (!completed) {
    LogStep("The setup journal " + file_.string() +
            " is kept: the next setup program completes what this one could not.");
  } else if (PassFaultPoint(FileOp::Delete) && host::DeleteEntry(file_)) {
    Flush(file_.parent_path());
  }
  if (Active() == this) {
    Active() = nullptr;
  }
}

void Journal::RollBack() {
  if (ended_) {
    return;
  }
  // Set before UndoAll, so the undo's own appends do not stop for a signal and a second RollBack
  // returns at once.
  ended_ = true;
  const FilePhaseScope phase(FilePhase::Undo);
  Close(UndoAll());
}

void Journal::Commit() {
  if (ended_) {
    return;
  }
  // A Commit record on the disk means the changes are there too. When the flush fails, nothing is
  // appended and the destructor rolls back.
  if (!FlushFolders(changedFolders_)) {
    throw JournalError("Cannot put the changes on the disk: " + std::string(std::strerror(errno)));
  }
  Append(journal::Commit{});
  // Set only after the Commit record, because an Append that throws still leaves the job to be
  // rolled back.
  ended_ = true;
  const FilePhaseScope phase(FilePhase::Finish);
  Close(FinishAll());
}

Recovery Journal::Recover(const fs::path& file) {
  const auto refuse = [&file](const std::string& why) {
    return Recovery{Recovery::Result::Refused, "The setup journal " + file.string() + " " + why +
                                                   ". Setup changes nothing while it is there."};
  };
  // Taken by name before the file is opened and compared with the open handle below, so a file
  // swapped in between is refused.
  const auto identity = journal::Identity::Of(file);
  const auto info = host::Examine(file);
  if (!info) {
    if (errno == ENOENT) {
      // No journal at all gives the default Recovery: nothing to do.
      return {};
    }
    return refuse(std::string("cannot be read: ") + std::strerror(errno));
  }
  if (info->kind != host::EntryKind::File) {
    return refuse("is not a regular file");
  }
  if (!info->ours) {
    return refuse("belongs to another user");
  }
  if (const std::string open = host::OpenToOthers(*info); !open.empty()) {
    return refuse(open);
  }
  if (info->links != 1) {
    return refuse("has other names (hard links)");
  }
  if (const auto folder = host::ExamineFollowed(JobsFolder()); !folder || !folder->ours) {
    return refuse("lies in a folder that belongs to another user");
  }
  // Appending, as the job did: a record that the recovery adds goes after the journal's.
  FileHandle handle = host::OpenForAppending(file);
  const auto size = handle ? host::SizeOf(handle.get()) : std::nullopt;
  if (!size) {
    return refuse(std::string("cannot be read: ") + std::strerror(errno));
  }
  if (!identity || journal::Identity::OfOpen(handle.get()) != identity) {
    return refuse("changed while it was read");
  }
  std::string text;
  // Checked before the buffer is sized to the file.
  if (*size > kLargestJournal) {
    return refuse("is too large to be one");
  }
  text.resize(static_cast<std::size_t>(*size));
  std::size_t got = 0;
  while (got < text.size()) {
    const std::int64_t n =
        PassFaultPoint(FileOp::Read)
            ? host::ReadAt(handle.get(), text.data() + got, text.size() - got, got)
            : -1;
    if (n < 0) {
      return refuse(std::string("cannot be read: ") + std::strerror(errno));
    }
    // A file that shrank while it was read ends the loop, and the text is cut to what was read.
    if (n == 0) {
      break;
    }
    got += static_cast<std::size_t>(n);
  }
  text.resize(got);

  // The header: a run killed before it was on the disk had made no change.
  const std::size_t headerEnd = text.find('\n');
  std::uint32_t checksum = 0;
  const auto header = headerEnd == std::string::npos
                          ? std::nullopt
                          : CheckedText(std::string_view(text).substr(0, headerEnd), 0, checksum);
  const std::vector<std::string_view> words = header ? Words(*header) : Words({});
  // No newline, a failed checksum, a count other than eight words or another first word all mean
  // the header never reached the disk, and so no change was made; the file is only moved aside.
  if (!header || words.size() != 8 || words[0] != kMagic) {
    handle.Close();
    const auto damaged = KeepDamaged(file);
    if (!damaged) {
      return refuse(std::string("is damaged and cannot be moved aside: ") + std::strerror(errno));
    }
    return {Recovery::Result::Completed, "Found the damaged setup journal " + file.string() +
                                             " of a run that had changed nothing; it is kept as " +
                                             damaged->string() + "."};
  }
  // The process id, jobs folder and id words are not checked.
  if (words[1] != std::to_string(journal::kFormatVersion)) {
    return refuse("was written by another version of the setup program (format " +
                  std::string(words[1]) + ")");
  }
  if (words[4] != host::UserId()) {
    return refuse("was written by another user (" + std::string(words[4]) + ")");
  }
  if (words[5] != PrefixIdentity()) {
    return refuse("was written for another prefix");
  }
  std::string job;
  // The job's name is used only in the message.
  if (!journal::UnescapeField(words[2], job)) {
    job = "job";
  }

  std::vector<Record> records;
  bool committed = false;
  // The offset just past the last line that chains; a final line without a newline ends the loop
  // and is cut as well.
  std::size_t valid = headerEnd + 1;
  // The lines whose checksums chain; the first that does not was being written when the run
  // ended, and its change was never made.
  for (std::size_t start = valid; start < text.size();) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      break;
    }
    std::uint32_t next = 0;
    const auto line =
        CheckedText(std::string_view(text).substr(start, end - start), checksum, next);
    if (!line) {
      // Only the last line can be cut short: each is on the disk before the next is written.
      if (end + 1 < text.size()) {
        return refuse(
            "is damaged in its middle (line " +
            std::to_string(std::count(text.begin(), text.begin() + static_cast<long>(end), '\n') +
                           1) +
            ")");
      }
      break;
    }
    auto record = journal::ParseRecord(*line);
    if (!record) {
      return refuse("holds a record that this program does not know");
    }
    // Every line is checked before any step runs, so a refusal leaves every file as it was.
    for (const fs::path& path : journal::PathsOf(*record)) {
      if (!InPlacesOfJobs(path)) {
        return refuse("names " + path.string() + ", outside the places that a setup job changes");
      }
    }
    committed |= std::holds_alternative<journal::Commit>(*record);
    records.push_back(std::move(*record));
    checksum = next;
    start = valid = end + 1;
  }
  // What follows the last whole record goes, so that a record the recovery adds chains.
  if (valid < text.size() && !host::CutFile(handle.get(), valid)) {
    return refuse(std::string("cannot be mended: ") + std::strerror(errno));
  }

  // Records are fed through Keep, so the sets are rebuilt as the job built them and ForeignFile
  // lines drop their temporaries.
  Journal journal(file, std::move(handle), {}, checksum);
  for (const Record& record : records) {
    journal.Keep(record);
  }
  // Counted after Keep, so ForeignFile lines and the temporaries they cancel are not counted.
  const std::size_t changes = journal.records_.size();
  bool completed = false;
  {
    const FilePhaseScope phase(committed ? FilePhase::Finish : FilePhase::Undo);
    completed = committed ? journal.FinishAll() : journal.UndoAll();
  }
  // Deletes the journal on success and keeps it otherwise; Active is untouched because this
  // journal never became active.
  journal.Close(completed);
  if (!completed) {
    return refuse("could not be completed (the log says what failed)");
  }
  return {Recovery::Result::Completed, std::string(committed ? "Finished" : "Rolled back") +
                                           " the " + job +
                                           " that an earlier setup program left unfinished (" +
                                           std::to_string(changes) + " journal records)."};
}

}  // namespace win
