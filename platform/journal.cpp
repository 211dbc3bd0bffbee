#include "platform/journal.h"

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>

#include "platform/child_process.h"
#include "platform/fault_seam.h"
#include "platform/paths.h"
#include "platform/prefix.h"
#include "platform/step_log.h"
#include "platform/stop_signals.h"
#include "platform/trash.h"
#include "platform/wine_registry.h"

namespace fs = std::filesystem;

namespace win {

namespace {

constexpr char kMagic[] = "qzr-setup-journal 1";
constexpr char kDosAttrib[] = "user.DOSATTRIB";
// A journal is a few hundred lines; anything far larger is not one of ours.
constexpr std::size_t kLargestJournal = 64 * 1024 * 1024;

Journal*& Active() {
  static Journal* active = nullptr;
  return active;
}

// Fields are separated by blanks; a path may hold any byte but NUL, so blanks, controls and
// "%" are written as %XX, and an empty field as "%-".
std::string Escape(const std::string& field) {
  if (field.empty()) {
    return "%-";
  }
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : field) {
    const auto b = static_cast<unsigned char>(c);
    if (b <= 0x20 || b == '%' || b == 0x7F) {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 0x0F];
    } else {
      out += c;
    }
  }
  return out;
}

std::optional<std::string> Unescape(std::string_view field) {
  if (field == "%-") {
    return std::string();
  }
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] != '%') {
      out += field[i];
      continue;
    }
    const auto digit = [](char c) -> int {
      if (c >= '0' && c <= '9') {
        return c - '0';
      }
      if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
      }
      return -1;
    };
    if (i + 2 >= field.size()) {
      return std::nullopt;
    }
    const int high = digit(field[i + 1]);
    const int low = digit(field[i + 2]);
    if (high < 0 || low < 0) {
      return std::nullopt;
    }
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

std::string Line(const Journal::Record& record) {
  std::string line = record.kind;
  for (const std::string& field : record.fields) {
    line += ' ';
    line += Escape(field);
  }
  line += '\n';
  return line;
}

std::optional<Journal::Record> ParseLine(std::string_view line) {
  Journal::Record record;
  bool first = true;
  while (!line.empty()) {
    const std::size_t blank = line.find(' ');
    const std::string_view word = line.substr(0, blank);
    line = blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1);
    if (first) {
      record.kind = std::string(word);
      first = false;
      continue;
    }
    auto field = Unescape(word);
    if (!field) {
      return std::nullopt;
    }
    record.fields.push_back(std::move(*field));
  }
  if (record.kind.empty()) {
    return std::nullopt;
  }
  return record;
}

std::optional<struct stat> Lstat(const fs::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    return std::nullopt;
  }
  return info;
}

bool Same(const struct stat& info, const std::string& device, const std::string& inode) {
  return std::to_string(info.st_dev) == device && std::to_string(info.st_ino) == inode;
}

// The undo and the finish use the system's calls directly; the seam still sees them, so that
// a test can end the process in the middle of either.
bool Unlink(const fs::path& path) {
  return PassFaultPoint(FileOp::Delete) && ::unlink(path.c_str()) == 0;
}

bool Rmdir(const fs::path& path) {
  return PassFaultPoint(FileOp::RemoveFolder) && ::rmdir(path.c_str()) == 0;
}

bool PutBack(const fs::path& from, const fs::path& to) {
  return PassFaultPoint(FileOp::Rename) && RenameFileNoReplace(from, to);
}

std::string Shown(const std::string& host) {
  return LogName(host);
}

std::string RandomId() {
  std::random_device random;
  char id[24];
  std::snprintf(id, sizeof id, "%08x%04x", random(), random() & 0xFFFF);
  return id;
}

}  // namespace

Journal* ActiveJournal() {
  return Active();
}

Journal* JournalFor(const fs::path& entry) {
  Journal* journal = Active();
  return journal && !journal->InWorkingFolder(entry) ? journal : nullptr;
}

fs::path JournalFile() {
  return Prefix() / ".qzr-setup-journal";
}

Journal::Journal(fs::path file, std::string_view job) : file_(std::move(file)), id_(RandomId()) {
  if (!PassFaultPoint(FileOp::Journal)) {
    throw JournalError("Cannot keep the setup journal " + file_.string() + ": " +
                       std::strerror(errno));
  }
  handle_ = FileHandle(
      ::open(file_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!handle_) {
    throw JournalError("Cannot keep the setup journal " + file_.string() + ": " +
                       std::strerror(errno));
  }
  const std::string header = std::string(kMagic) + " " + Escape(std::string(job)) + " " +
                             std::to_string(::getpid()) + "\n";
  if (!WriteAll(handle_.get(), header.data(), header.size()) || ::fdatasync(handle_.get()) != 0) {
    const int error = errno;
    handle_.Close();
    ::unlink(file_.c_str());
    throw JournalError("Cannot keep the setup journal " + file_.string() + ": " +
                       std::strerror(error));
  }
  Active() = this;
  stopSignals_.emplace();
}

Journal::Journal(fs::path file, FileHandle handle, std::vector<Record> records)
    : file_(std::move(file)),
      handle_(std::move(handle)),
      records_(std::move(records)),
      id_(RandomId()),
      recovering_(true) {}

Journal::~Journal() {
  if (!ended_ && !recovering_) {
    RollBack();
  }
  if (Active() == this) {
    Active() = nullptr;
  }
}

void Journal::Append(Record record) {
  // Undoing and finishing go on whatever was asked meanwhile; only the job itself stops.
  if (!recovering_ && !ended_) {
    ThrowIfStopped();
  }
  const std::string line = Line(record);
  if (!PassFaultPoint(FileOp::Journal) || !WriteAll(handle_.get(), line.data(), line.size())) {
    throw JournalError("Cannot write the setup journal " + file_.string() + ": " +
                       std::strerror(errno));
  }
  records_.push_back(std::move(record));
}

void Journal::NoteWorkingFolder(const fs::path& folder) {
  Append({"work", {folder.string()}});
  if (const auto info = Lstat(folder)) {
    working_ = std::pair(info->st_dev, info->st_ino);
  }
}

void Journal::NoteTemporaryFile(const fs::path& file) {
  Append({"temp", {file.string()}});
}

void Journal::ForgetTemporaryFile(const fs::path& file) {
  Append({"forget", {file.string()}});
}

void Journal::NotePlacement(const fs::path& temp, const fs::path& target, const struct stat& info) {
  Append(
      {"place",
       {temp.string(), target.string(), std::to_string(info.st_dev), std::to_string(info.st_ino)}});
  placed_.emplace(info.st_dev, info.st_ino);
}

fs::path Journal::NoteSetAside(const fs::path& entry, Disposal disposal) {
  // A name no one else uses: the journal's own id and a count. Hidden from desktops, and from
  // the program's own searches.
  const std::string name = ".qzr~" + id_ + "-" + std::to_string(++asides_) + ".old";
  fs::path aside = entry.parent_path() / name;
  Append({"aside",
          {entry.string(), aside.string(), disposal == Disposal::Trash ? "trash" : "delete"}});
  asideNames_.insert(name);
  return aside;
}

void Journal::NoteMove(const fs::path& from, const fs::path& to) {
  Append({"move", {from.string(), to.string()}});
}

void Journal::NoteNewFolder(const fs::path& folder) {
  Append({"mkdir", {folder.string()}});
}

void Journal::NoteFolderRemoval(const fs::path& folder) {
  Append({"rmdir", {folder.string()}});
  removedFolders_.insert(folder.string());
}

void Journal::NoteAttributes(const fs::path& entry, const struct stat& info,
                             const std::optional<std::string>& dosAttrib) {
  char mode[16];
  std::snprintf(mode, sizeof mode, "%o", static_cast<unsigned>(info.st_mode & 07777));
  Append({"attr",
          {entry.string(), std::to_string(info.st_dev), std::to_string(info.st_ino), mode,
           dosAttrib ? "=" + *dosAttrib : "-"}});
}

void Journal::NoteProgramAfterSuccess(const std::vector<std::string>& argv) {
  // Once is enough for a program that refreshes what the job changed.
  const bool noted = std::any_of(records_.begin(), records_.end(), [&](const Record& record) {
    return record.kind == "run" && record.fields == argv;
  });
  if (!noted) {
    Append({"run", argv});
  }
}

fs::path Journal::NoteKeepingFile() {
  fs::path file = file_;
  file += "-" + id_ + "-" + std::to_string(++kept_) + ".reg";
  NoteTemporaryFile(file);
  return file;
}

void Journal::NoteRegistryKey(const std::string& key, const fs::path& saved) {
  Append({"regkey", {key, saved.string()}});
}

bool Journal::Placed(const fs::path& entry) const {
  const auto info = Lstat(entry);
  return info && placed_.contains(std::pair(info->st_dev, info->st_ino));
}

bool Journal::InWorkingFolder(const fs::path& entry) const {
  if (!working_) {
    return false;
  }
  struct stat folder {};
  return ::stat(entry.parent_path().c_str(), &folder) == 0 &&
         std::pair(folder.st_dev, folder.st_ino) == *working_;
}

void Journal::UndoAll() {
  for (auto record = records_.rbegin(); record != records_.rend(); ++record) {
    const std::string& kind = record->kind;
    const std::vector<std::string>& f = record->fields;
    if (kind == "temp" && f.size() == 1) {
      if (const auto info = Lstat(f[0]); info && S_ISREG(info->st_mode)) {
        Unlink(f[0]);
      }
    } else if (kind == "place" && f.size() == 4) {
      if (const auto info = Lstat(f[1]); info && Same(*info, f[2], f[3]) && Unlink(f[1])) {
        LogStep("Took back " + Shown(f[1]));
      }
    } else if (kind == "aside" && f.size() == 3) {
      if (Lstat(f[1]) && !Lstat(f[0])) {
        if (PutBack(f[1], f[0])) {
          LogStep("Put back " + Shown(f[0]));
        } else {
          LogStep("Could not put back " + Shown(f[0]) + "; it is kept as " + Shown(f[1]));
        }
      }
    } else if (kind == "move" && f.size() == 2) {
      if (Lstat(f[1]) && !Lstat(f[0]) && PutBack(f[1], f[0])) {
        LogStep("Renamed " + Shown(f[1]) + " back to " + Shown(f[0]));
      }
    } else if (kind == "mkdir" && f.size() == 1) {
      if (Rmdir(f[0])) {
        LogStep("Removed folder " + Shown(f[0]));
      }
    } else if (kind == "attr" && f.size() == 5) {
      const auto info = Lstat(f[0]);
      if (!info || !Same(*info, f[1], f[2]) || S_ISLNK(info->st_mode)) {
        continue;
      }
      if (PassFaultPoint(FileOp::Attributes)) {
        if (f[4] == "-") {
          ::removexattr(f[0].c_str(), kDosAttrib);
        } else {
          ::setxattr(f[0].c_str(), kDosAttrib, f[4].data() + 1, f[4].size() - 1, 0);
        }
        ::chmod(f[0].c_str(), static_cast<mode_t>(std::strtoul(f[3].c_str(), nullptr, 8)));
      }
    } else if (kind == "work" && f.size() == 1 && recovering_) {
      EmptyWorkingFolders();
    } else if (kind == "regkey" && f.size() == 2) {
      std::string why;
      DeleteRegistryKey(f[0], why);
      if (!f[1].empty() && Lstat(f[1])) {
        if (ImportRegistryFile(f[1], why)) {
          LogStep("Put back the registry key " + f[0]);
        } else {
          LogStep("Could not put back the registry key " + f[0] + ": " + why);
        }
      } else {
        LogStep("Took back the registry key " + f[0]);
      }
    }
  }
}

void Journal::FinishAll() {
  // Trash notes of an earlier attempt whose file never reached the trash.
  std::vector<std::pair<std::string, std::string>> staleInfos;
  for (const Record& record : records_) {
    if (record.kind == "trashinfo" && record.fields.size() == 2) {
      staleInfos.emplace_back(record.fields[0], record.fields[1]);
    }
  }
  for (std::size_t i = 0; i < records_.size(); ++i) {
    const Record record = records_[i];
    if (record.kind != "aside" || record.fields.size() != 3) {
      continue;
    }
    const fs::path entry = record.fields[0];
    const fs::path aside = record.fields[1];
    const auto info = Lstat(aside);
    if (!info) {
      continue;
    }
    if (record.fields[2] == "delete") {
      Unlink(aside);
      continue;
    }
    for (const auto& [note, of] : staleInfos) {
      if (of == aside.string()) {
        Unlink(note);
      }
    }
    const bool trashed =
        PassFaultPoint(FileOp::Rename) && MoveToTrash(aside, entry, [&](const fs::path& note) {
          // Without the note a run cut short here leaves a stray note in the trash; the move
          // itself goes on.
          try {
            Append({"trashinfo", {note.string(), aside.string()}});
          } catch (const JournalError&) {
          }
        });
    if (trashed) {
      LogStep("Moved the replaced " + Shown(entry) + " to the trash");
      continue;
    }
    // A link that no trash takes is only a name; a file is kept beside its successor.
    if (!S_ISREG(info->st_mode)) {
      Unlink(aside);
    } else if (const auto backup =
                   PassFaultPoint(FileOp::Rename) ? KeepAsBackup(aside, entry) : std::nullopt) {
      LogStep("Kept the replaced " + Shown(entry) + " as " + Shown(*backup));
    } else {
      LogStep("Kept the replaced " + Shown(entry) + " as " + Shown(aside));
    }
  }
  for (const Record& record : records_) {
    if (record.kind == "temp" && record.fields.size() == 1) {
      if (const auto info = Lstat(record.fields[0]); info && S_ISREG(info->st_mode)) {
        Unlink(record.fields[0]);
      }
    }
  }
  for (const Record& record : records_) {
    if (record.kind == "rmdir" && record.fields.size() == 1 && Rmdir(record.fields[0])) {
      LogStep("Removed folder " + Shown(record.fields[0]));
    }
  }
  for (const Record& record : records_) {
    if (record.kind == "run" && !record.fields.empty()) {
      LogStep(Describe(record.fields, RunWithDeadline(record.fields, kHelperDeadline)));
    }
  }
  if (recovering_) {
    EmptyWorkingFolders();
  }
}

// What a killed job left in its working folder. The folder itself goes with the undo of its
// making, if the job made it; a job that had succeeded left it standing, as the program does.
void Journal::EmptyWorkingFolders() const {
  for (const Record& record : records_) {
    if (record.kind != "work" || record.fields.size() != 1) {
      continue;
    }
    const fs::path folder = record.fields[0];
    const auto info = Lstat(folder);
    if (!info || !S_ISDIR(info->st_mode)) {
      continue;
    }
    std::error_code ec;
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
      if (const auto entry = Lstat(it->path()); entry && !S_ISDIR(entry->st_mode)) {
        Unlink(it->path());
      }
    }
  }
}

void Journal::Close() {
  ended_ = true;
  // From here a signal has its usual effect again: there is nothing left to undo.
  stopSignals_.reset();
  handle_.Close();
  if (PassFaultPoint(FileOp::Delete)) {
    ::unlink(file_.c_str());
  }
  if (Active() == this) {
    Active() = nullptr;
  }
}

void Journal::RollBack() {
  if (ended_) {
    return;
  }
  ended_ = true;
  const FilePhaseScope phase(FilePhase::Undo);
  UndoAll();
  Close();
}

void Journal::Commit() {
  if (ended_) {
    return;
  }
  Append({"commit", {}});
  ::fdatasync(handle_.get());
  ended_ = true;
  const FilePhaseScope phase(FilePhase::Finish);
  FinishAll();
  Close();
}

std::optional<std::string> Journal::Recover(const fs::path& file) {
  std::string text;
  const ReadResult read = ReadRegularFile(file, kLargestJournal, text, LinkRule::DoNotFollow);
  if (read == ReadResult::Missing) {
    return std::nullopt;
  }
  std::vector<Record> records;
  std::string job = "job";
  const std::size_t headerEnd = text.find('\n');
  const bool ours = read == ReadResult::Read && headerEnd != std::string::npos &&
                    text.compare(0, std::strlen(kMagic), kMagic) == 0;
  if (!ours) {
    // Not a journal of ours: it is left for someone to look at, out of the way.
    fs::path damaged = file;
    damaged += ".damaged";
    RenameFileNoReplace(file, damaged);
    return "Found " + file.string() + ", which is no setup journal; it is kept as " +
           damaged.string() + ".";
  }
  if (const auto header = ParseLine(std::string_view(text).substr(0, headerEnd));
      header && header->fields.size() >= 2) {
    job = header->fields[1];
  }
  bool committed = false;
  // A line without its end was being written when the job died: its change was not made.
  for (std::size_t start = headerEnd + 1; start < text.size();) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      break;
    }
    if (auto record = ParseLine(std::string_view(text).substr(start, end - start))) {
      if (record->kind == "forget") {
        const auto temp = std::find_if(records.rbegin(), records.rend(), [&](const Record& r) {
          return r.kind == "temp" && r.fields == record->fields;
        });
        if (temp != records.rend()) {
          records.erase(std::next(temp).base());
        }
      } else {
        committed |= record->kind == "commit";
        records.push_back(std::move(*record));
      }
    }
    start = end + 1;
  }
  FileHandle handle(::open(file.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC));
  Journal journal(file, std::move(handle), std::move(records));
  const std::size_t changes = journal.records_.size();
  const FilePhaseScope phase(committed ? FilePhase::Finish : FilePhase::Undo);
  if (committed) {
    journal.FinishAll();
  } else {
    journal.UndoAll();
  }
  journal.Close();
  return std::string(committed ? "Finished" : "Rolled back") + " the " + job +
         " that an earlier setup program left unfinished (" + std::to_string(changes) +
         " journal records).";
}

}  // namespace win
