#include "platform/journal_records.h"

#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

#include "platform/child_process.h"
#include "platform/fault_seam.h"
#include "platform/host_entries.h"
#include "platform/paths.h"
#include "platform/step_log.h"
#include "platform/trash.h"
#include "platform/wine_registry.h"
#include "platform/xdg_folders.h"

namespace fs = std::filesystem;

namespace win::journal {

// Fields are separated by blanks; a path may hold any byte but NUL.
std::string EscapeField(std::string_view field) {
  if (field.empty()) {
    return "%-";
  }
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(field.size());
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

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

}  // namespace

bool UnescapeField(std::string_view field, std::string& out) {
  out.clear();
  if (field == "%-") {
    return true;
  }
  if (field.empty()) {
    return false;
  }
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] != '%') {
      out += field[i];
      continue;
    }
    if (i + 2 >= field.size()) {
      return false;
    }
    const int high = HexDigit(field[i + 1]);
    const int low = HexDigit(field[i + 2]);
    if (high < 0 || low < 0) {
      return false;
    }
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return true;
}

namespace {

template <class Number>
bool ParseNumber(std::string_view word, Number& number, int base = 10) {
  if (word.empty() || word.size() > 24) {
    return false;
  }
  const std::string text(word);
  char* end = nullptr;
  errno = 0;
  const unsigned long long value = std::strtoull(text.c_str(), &end, base);
  if (errno != 0 || end != text.c_str() + text.size() || text.front() == '-' ||
      text.front() == '+' || value != static_cast<Number>(value)) {
    return false;
  }
  number = static_cast<Number>(value);
  return true;
}

// Each kind of field, written and read.
void Put(std::string& out, const std::string& text) {
  out += ' ';
  out += EscapeField(text);
}
void Put(std::string& out, const fs::path& path) {
  Put(out, path.string());
}
void Put(std::string& out, const Identity& identity) {
  out += ' ' + std::to_string(identity.inode) + ':' + std::to_string(identity.birth);
}
void Put(std::string& out, Disposal disposal) {
  out += disposal == Disposal::Trash ? " trash" : " delete";
}
void Put(std::string& out, mode_t mode) {
  char text[16];
  std::snprintf(text, sizeof text, " %o", static_cast<unsigned>(mode & 07777));
  out += text;
}
void Put(std::string& out, const std::optional<std::string>& text) {
  out += text ? " =" + EscapeField(*text) : std::string(" -");
}
void Put(std::string& out, const std::optional<fs::path>& path) {
  Put(out, path ? std::optional<std::string>(path->string()) : std::nullopt);
}
void Put(std::string& out, Program program) {
  switch (program) {
    case Program::RefreshDesktopMenus:
      out += " desktop-menus";
      return;
  }
}

bool Get(std::string_view word, std::string& text) {
  return UnescapeField(word, text);
}
bool Get(std::string_view word, fs::path& path) {
  std::string text;
  if (!UnescapeField(word, text)) {
    return false;
  }
  path = text;
  return true;
}
bool Get(std::string_view word, Identity& identity) {
  const std::size_t colon = word.find(':');
  std::uint64_t birth = 0;
  if (colon == std::string_view::npos || !ParseNumber(word.substr(0, colon), identity.inode) ||
      !ParseNumber(word.substr(colon + 1), birth) ||
      birth > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    return false;
  }
  identity.birth = static_cast<std::int64_t>(birth);
  return true;
}
bool Get(std::string_view word, Disposal& disposal) {
  if (word == "trash" || word == "delete") {
    disposal = word == "trash" ? Disposal::Trash : Disposal::Delete;
    return true;
  }
  return false;
}
bool Get(std::string_view word, mode_t& mode) {
  return ParseNumber(word, mode, 8) && mode <= 07777;
}
bool Get(std::string_view word, std::optional<std::string>& text) {
  if (word == "-") {
    text.reset();
    return true;
  }
  std::string value;
  if (!word.starts_with('=') || !UnescapeField(word.substr(1), value)) {
    return false;
  }
  text = std::move(value);
  return true;
}
bool Get(std::string_view word, std::optional<fs::path>& path) {
  std::optional<std::string> text;
  if (!Get(word, text)) {
    return false;
  }
  path = text ? std::optional<fs::path>(*text) : std::nullopt;
  return true;
}
bool Get(std::string_view word, Program& program) {
  if (word == "desktop-menus") {
    program = Program::RefreshDesktopMenus;
    return true;
  }
  return false;
}

template <class Kind>
std::optional<Record> ParseFields(const std::vector<std::string_view>& words) {
  Kind record;
  auto fields = record.Fields();
  if (words.size() != std::tuple_size_v<decltype(fields)>) {
    return std::nullopt;
  }
  bool good = true;
  std::size_t at = 0;
  std::apply([&](auto&... field) { ((good = good && Get(words[at++], field)), ...); }, fields);
  if (!good) {
    return std::nullopt;
  }
  return Record(std::move(record));
}

template <std::size_t... I>
std::optional<Record> ParseKind(std::string_view kind, const std::vector<std::string_view>& words,
                                std::index_sequence<I...>) {
  std::optional<Record> record;
  ((std::variant_alternative_t<I, Record>::kName == kind
        ? void(record = ParseFields<std::variant_alternative_t<I, Record>>(words))
        : void()),
   ...);
  return record;
}

void CollectPath(std::vector<fs::path>& paths, const fs::path& path) {
  paths.push_back(path);
}
void CollectPath(std::vector<fs::path>& paths, const std::optional<fs::path>& path) {
  if (path) {
    paths.push_back(*path);
  }
}
template <class Other>
void CollectPath(std::vector<fs::path>&, const Other&) {}

// The steps' own file operations: each passes the test seam, so that a test can fail it or end
// the process there.
using host::EntryFacts;
using host::EntryKind;

std::optional<EntryFacts> Lstat(const fs::path& path) {
  return host::Examine(path);
}

// What becomes of a file that a program holds open, where the system keeps such a file
// (Windows): the step fails, or, for what the job has let go of, the system deletes it when it
// starts again and nothing of the job waits for that.
enum class InUse { Fail, DeleteAtRestart };

bool Unlink(Steps& steps, const fs::path& path, InUse inUse = InUse::Fail) {
  if (PassFaultPoint(FileOp::Delete) && host::DeleteEntry(path)) {
    steps.Touched(path);
    return true;
  }
  if (errno == EACCES && inUse == InUse::DeleteAtRestart && host::DeleteAtRestart(path)) {
    LogStep(LogName(path) + " is in use; it is deleted when Windows starts again");
    return true;
  }
  if (errno != ENOENT) {
    steps.Failed("Could not delete " + LogName(path) + ": " + std::strerror(errno));
  }
  return false;
}

bool Rename(Steps& steps, const fs::path& from, const fs::path& to) {
  if (PassFaultPoint(FileOp::Rename) && RenameFileNoReplace(from, to)) {
    steps.Touched(from);
    steps.Touched(to);
    return true;
  }
  steps.Failed("Could not rename " + LogName(from) + " to " + LogName(to) + ": " +
               std::strerror(errno));
  return false;
}

// A temporary name of ours holding a regular file of ours: a new file's (NewFile's "qzr~...tmp")
// or one the journal keeps beside itself.
bool OwnTemporary(const fs::path& path, const EntryFacts& info) {
  const std::string name = path.filename().string();
  const bool ourName = (name.starts_with("qzr~") && name.ends_with(".tmp")) ||
                       (name.starts_with(".qzr-setup-journal-") && name.ends_with(".reg"));
  return ourName && info.kind == EntryKind::File && info.ours;
}

void RemoveTemporary(Steps& steps, const fs::path& file) {
  if (const auto info = Lstat(file); info && OwnTemporary(file, *info)) {
    Unlink(steps, file);
  }
}

}  // namespace

bool Identity::Is(const fs::path& path) const {
  const std::optional<Identity> there = Of(path);
  // A birth time that one side lacks (a file system that keeps none) leaves the inode to tell.
  return there && there->inode == inode &&
         (there->birth == 0 || birth == 0 || there->birth == birth);
}

std::vector<std::string> ProgramLine(Program program) {
  switch (program) {
    case Program::RefreshDesktopMenus: {
      const auto xdg = UserXdgFolders();
      if (!xdg) {
        return {};
      }
      return {"update-desktop-database", "-q", (xdg->dataHome / "applications").string()};
    }
  }
  return {};
}

std::string RecordText(const Record& record) {
  return std::visit(
      [](const auto& kind) {
        std::string text(std::decay_t<decltype(kind)>::kName);
        std::apply([&](const auto&... field) { (Put(text, field), ...); }, kind.Fields());
        return text;
      },
      record);
}

std::optional<Record> ParseRecord(std::string_view text) {
  std::vector<std::string_view> words;
  while (!text.empty()) {
    const std::size_t blank = text.find(' ');
    words.push_back(text.substr(0, blank));
    text = blank == std::string_view::npos ? std::string_view() : text.substr(blank + 1);
  }
  if (words.empty()) {
    return std::nullopt;
  }
  const std::string_view kind = words.front();
  words.erase(words.begin());
  return ParseKind(kind, words, std::make_index_sequence<std::variant_size_v<Record>>());
}

std::vector<fs::path> PathsOf(const Record& record) {
  std::vector<fs::path> paths;
  std::visit(
      [&](const auto& kind) {
        std::apply([&](const auto&... field) { (CollectPath(paths, field), ...); }, kind.Fields());
      },
      record);
  return paths;
}

std::uint32_t ChainChecksum(std::uint32_t previous, std::string_view text) {
  uLong crc = previous;
  // Fed in pieces that a uInt can count, however long the line.
  while (!text.empty()) {
    const std::size_t piece = std::min<std::size_t>(text.size(), 1u << 30);
    crc = ::crc32(crc, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(piece));
    text.remove_prefix(piece);
  }
  return static_cast<std::uint32_t>(crc);
}

// A job that is undone leaves no scratch, so that the undo of the folder's making removes it
// too, whatever the program's current folder.
void WorkingFolder::Undo(Steps& steps) const {
  const auto info = Lstat(folder);
  if (!info || info->kind != EntryKind::Folder || !identity.Is(folder)) {
    return;
  }
  std::error_code ec;
  for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    if (const auto entry = Lstat(it->path()); entry && entry->kind != EntryKind::Folder) {
      Unlink(steps, it->path());
    }
  }
}

// A job that succeeded leaves the folder to the program, which empties it as it closes; one that
// was killed is emptied here.
void WorkingFolder::Finish(Steps& steps) const {
  if (steps.recovering()) {
    Undo(steps);
  }
}

void TemporaryFile::Undo(Steps& steps) const {
  RemoveTemporary(steps, file);
}

void TemporaryFile::Finish(Steps& steps) const {
  RemoveTemporary(steps, file);
}

void Placement::Undo(Steps& steps) const {
  if (identity.Is(target) && Unlink(steps, target)) {
    LogStep("Took back " + LogName(target));
  }
}

void SetAside::Undo(Steps& steps) const {
  if (!identity.Is(aside)) {
    return;
  }
  if (!host::Missing(entry)) {
    LogStep("Could not put back " + LogName(entry) + "; it is kept as " + LogName(aside));
    return;
  }
  if (Rename(steps, aside, entry)) {
    LogStep("Put back " + LogName(entry));
  }
}

void SetAside::Finish(Steps& steps) const {
  const auto info = Lstat(aside);
  if (!info || !identity.Is(aside)) {
    return;
  }
  if (disposal == Disposal::Delete) {
    Unlink(steps, aside, InUse::DeleteAtRestart);
    return;
  }
  // Notes of an earlier attempt whose entry never reached the trash. One that it made and had
  // no time to tell of is a name of its draft, which MoveToTrash removes first.
  for (const Record& record : steps.records()) {
    if (const auto* note = std::get_if<TrashNote>(&record); note && note->aside == aside) {
      if (note->identity.Is(note->note)) {
        RemoveNote(note->note);
      }
    }
  }
  // The draft's name is the set-aside name's, so that a second attempt finds the first's.
  std::string draft = aside.filename().string();
  if (draft.starts_with(".qzr~")) {
    draft.erase(0, 5);
  }
  const bool trashed =
      PassFaultPoint(FileOp::Rename) &&
      MoveToTrash(aside, entry, "qzr~" + draft + ".tmp", [&](const fs::path& note, int fd) {
        if (const auto made = Identity::OfOpen(fd)) {
          steps.Note(TrashNote{note, *made, aside});
        }
      });
  if (trashed) {
    steps.Touched(aside);
    LogStep("Moved the replaced " + LogName(entry) + " to the trash");
    return;
  }
  // A link that no trash takes is only a name; a file is kept beside its successor.
  if (info->kind != EntryKind::File) {
    Unlink(steps, aside);
  } else if (const auto backup =
                 PassFaultPoint(FileOp::Rename) ? KeepAsBackup(aside, entry) : std::nullopt) {
    steps.Touched(aside);
    LogStep("Kept the replaced " + LogName(entry) + " as " + LogName(*backup));
  } else {
    LogStep("Kept the replaced " + LogName(entry) + " as " + LogName(aside));
  }
}

void Move::Undo(Steps& steps) const {
  if (identity.Is(to) && host::Missing(from) && Rename(steps, to, from)) {
    LogStep("Renamed " + LogName(to) + " back to " + LogName(from));
  }
}

namespace {

// One that is not empty holds what is not the job's, and stays.
void RemoveIfEmpty(Steps& steps, const fs::path& folder) {
  if (PassFaultPoint(FileOp::RemoveFolder) && host::RemoveEmptyFolder(folder)) {
    steps.Touched(folder);
    LogStep("Removed folder " + LogName(folder));
  } else if (errno != ENOTEMPTY && errno != EEXIST && errno != ENOENT) {
    steps.Failed("Could not remove folder " + LogName(folder) + ": " + std::strerror(errno));
  }
}

}  // namespace

void NewFolder::Undo(Steps& steps) const {
  const auto info = Lstat(folder);
  if (info && info->kind == EntryKind::Folder && info->ours) {
    RemoveIfEmpty(steps, folder);
  }
}

void FolderRemoval::Finish(Steps& steps) const {
  const auto info = Lstat(folder);
  if (info && info->kind == EntryKind::Folder) {
    RemoveIfEmpty(steps, folder);
  }
}

void Attributes::Undo(Steps& steps) const {
  const auto info = Lstat(entry);
  if (!info || !identity.Is(entry) || info->kind == EntryKind::Link) {
    return;
  }
  if (!PassFaultPoint(FileOp::Attributes)) {
    steps.Failed("Could not set back the attributes of " + LogName(entry) + ": " +
                 std::strerror(errno));
    return;
  }
  if (!host::SetAttributes(entry, mode, dosAttrib)) {
    steps.Failed("Could not set back the attributes of " + LogName(entry) + ": " +
                 std::strerror(errno));
  }
}

void RegistryKey::Undo(Steps& steps) const {
  std::string why;
  if (!saved) {
    if (DeleteRegistryKey(key, why)) {
      LogStep("Took back the registry key " + key);
    } else {
      LogStep("Could not take back the registry key " + key + ": " + why);
    }
    return;
  }
  // The saved key goes only after this step has put it back: without it, that was done.
  if (const auto info = Lstat(*saved); !info || info->kind != EntryKind::File) {
    return;
  }
  DeleteRegistryKey(key, why);
  if (ImportRegistryFile(*saved, why)) {
    LogStep("Put back the registry key " + key);
  } else {
    steps.Failed("Could not put back the registry key " + key + ": " + why);
  }
}

void AfterSuccess::Finish(Steps&) const {
  const std::vector<std::string> argv = ProgramLine(program);
  if (!argv.empty()) {
    LogStep(Describe(argv, RunWithDeadline(argv, kHelperDeadline)));
  }
}

}  // namespace win::journal
