#include "archive/zipbuilder.h"

#include <filesystem>
#include <memory>
#include <optional>

#include "archive/central_directory.h"
#include "archive/library_request.h"
#include "archive/unzdll/member_names.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/prefix.h"

namespace fs = std::filesystem;

namespace zip {

namespace {

// Marks the component busy for the lifetime of one Extract.
class BusyScope {
 public:
  explicit BusyScope(bool& busy) : busy_(busy) { busy_ = true; }
  ~BusyScope() { busy_ = false; }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  bool& busy_;
};

}  // namespace

void TZipBuilder::ShowFailure(const std::string& text) const {
  // An unattended component fails silently; its results still tell.
  if (!Unattended) {
    win::ShowMessageBox(win::MsgId::ArchiveComponent, text);
  }
}

TZipBuilder::LibraryHold::LibraryHold(TZipBuilder& zip) : zip_(zip) {
  ++zip_.keepLibrary_;
}

TZipBuilder::LibraryHold::~LibraryHold() {
  if (--zip_.keepLibrary_ == 0) {
    zip_.keptLibrary_.reset();
    zip_.keptLibraryPath_.clear();
  }
}

void TZipBuilder::SetZipFileName(const std::string& name) {
  zipFileName_ = name;
  List();
}

void TZipBuilder::List() {
  entries_.clear();
  if (zipFileName_.empty()) {
    return;
  }
  try {
    ReadEntries();
  } catch (const std::exception& error) {
    entries_.clear();
    ShowFailure(error.what());
  }
}

std::vector<const TZipDirEntry*> TZipBuilder::MembersFor(const std::string& name) const {
  std::vector<const TZipDirEntry*> members;
  for (const TZipDirEntry& entry : entries_) {
    if (unzdll::MatchesMemberPattern(name, entry.FileName) &&
        unzdll::TargetForMember(entry.FileName, ExtrOptions.contains(TExtrOpt::ExtrDirNames))) {
      members.push_back(&entry);
    }
  }
  return members;
}

void TZipBuilder::ReadEntries() {
  std::optional<fs::path> host = win::ToHost(zipFileName_);
  if (!host) {
    // On a drive that is there, a name that maps to no host file (a "?" from a name the code
    // page cannot spell, a path too long) names no file: missing, silently.
    const std::string full = win::GetFullPathName(zipFileName_);
    if (full.empty() || !win::DriveRoot(full[0])) {
      ShowFailure("Drive not ready: " + zipFileName_);
    }
    return;
  }
  std::error_code ec;
  if (fs::status(*host, ec).type() == fs::file_type::not_found) {
    return;
  }
  std::vector<zipdir::Entry> found;
  if (!zipdir::ReadCentralDirectory(*host, found)) {
    ShowFailure("Unable to read the central directory of " + zipFileName_);
    return;
  }
  for (const auto& item : found) {
    TZipDirEntry entry;
    entry.FileName = win::Utf8ToAnsi(item.name);
    entry.UncompressedSize = item.size;
    entry.CompressedSize = item.compressedSize;
    entry.Encrypted = item.encrypted;
    entries_.push_back(std::move(entry));
  }
}

void TZipBuilder::Extract() {
  extractedCount_ = 0;
  if (busy_) {
    return;
  }
  BusyScope busy(busy_);
  std::vector<std::string> names;
  names.swap(FSpecArgs);
  try {
    extractedCount_ = ExtractRequest(names);
  } catch (const std::exception& error) {
    ShowFailure(error.what());
  }
}

int TZipBuilder::ExtractRequest(const std::vector<std::string>& names) {
  LibraryRequest request(*this, names);
  if (!request.ready()) {
    return 0;
  }
  return request.Conclude(request.Run(true));
}

}  // namespace zip
