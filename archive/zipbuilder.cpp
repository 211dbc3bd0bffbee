#include "archive/zipbuilder.h"

#include <filesystem>
#include <memory>
#include <optional>

#include "archive/central_directory.h"
#include "archive/event_pump.h"
#include "archive/unzdll/unzdll_api.h"
#include "archive/unzdll_module.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/prefix.h"

namespace fs = std::filesystem;

namespace zip {

namespace {

constexpr char kLibraryName[] = "UnzDll.dll";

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

std::string RequestFailureText(int result, const std::string& archive, const std::string& base) {
  switch (result) {
    case UNZ_E_OPEN:
      return "Unable to read the archive " + archive;
    case UNZ_E_NOTZIP:
      return archive + " is not a ZIP archive, or it is damaged";
    case UNZ_E_PASSWORD:
      return "Wrong password for the archive " + archive;
    case UNZ_E_DATA:
      return "A member of the archive " + archive + " is damaged";
    case UNZ_E_WRITE:
      return "Unable to write the extracted file into " + base;
    case UNZ_E_BASEDIR:
      return "Extraction folder not found: " + base;
    case UNZ_E_UNSUPPORTED:
      return "The archive " + archive + " uses a method that " + kLibraryName + " does not support";
    default:
      return std::string(kLibraryName) + " failed to extract from " + archive + " (error " +
             std::to_string(result) + ")";
  }
}

// The library's callbacks run inside its C frames: nothing may unwind through them.
void ForwardLibraryMessage(void* context, int kind, const char* text) {
  try {
    auto* component = static_cast<TZipBuilder*>(context);
    if (component->OnMessage) {
      component->OnMessage(kind, win::Utf8ToAnsi(text));
    }
  } catch (...) {
  }
}

void PumpDuringRequest(void*) {
  try {
    PumpEvents();
  } catch (...) {
  }
}

}  // namespace

void TZipBuilder::ShowFailure(const std::string& text) const {
  // An unattended component fails silently; its results still tell.
  if (!Unattended) {
    win::ShowMessageBox(win::MsgKind::Plain, text);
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
  if (!ExtrBaseDir.empty()) {
    if (!win::DirectoryExists(ExtrBaseDir)) {
      ShowFailure("Extraction folder not found: " + ExtrBaseDir);
      return 0;
    }
    win::SetCurrentDirectory(ExtrBaseDir);
  }
  const std::string baseDir = ExtrBaseDir.empty() ? win::GetCurrentDirectory() : ExtrBaseDir;
  std::optional<fs::path> baseHost = win::ToHost(baseDir);
  std::optional<fs::path> archiveHost;
  if (!zipFileName_.empty()) {
    archiveHost = win::ToHost(zipFileName_);
  }
  std::error_code ec;
  if (!archiveHost || !fs::is_regular_file(*archiveHost, ec)) {
    ShowFailure("Archive not found: " + zipFileName_);
    return 0;
  }
  if (!baseHost) {
    ShowFailure("Extraction folder not found: " + baseDir);
    return 0;
  }

  // Like LoadLibrary with a bare name: the program's folder first, matched as Windows would.
  const std::string folder =
      DLLDirectory.empty() ? win::ExtractFilePath(win::GetModuleFileName()) : DLLDirectory + "\\";
  const std::string libraryPath = folder + kLibraryName;
  std::optional<fs::path> libraryHost = win::ToHost(libraryPath);
  if (!libraryHost) {
    ShowFailure("Unable to load " + libraryPath);
    return 0;
  }
  UnzDllModule library(*libraryHost);
  switch (library.status()) {
    case UnzDllModule::Status::Loaded:
      break;
    case UnzDllModule::Status::NotLoadable:
      ShowFailure("Unable to load " + libraryPath);
      return 0;
    case UnzDllModule::Status::NoEntryPoints:
      ShowFailure(libraryPath + " is not an extraction library: an entry point is missing");
      return 0;
    case UnzDllModule::Status::UnknownVersion:
      ShowFailure(libraryPath + " has version " + std::to_string(library.version()) +
                  ", which this program cannot use");
      return 0;
  }

  std::vector<std::string> members;
  members.reserve(names.size());
  for (const auto& name : names) {
    members.push_back(win::AnsiToUtf8(name));
  }
  std::vector<const char*> memberPointers;
  for (const auto& member : members) {
    memberPointers.push_back(member.c_str());
  }
  const std::string archivePath = archiveHost->string();
  const std::string basePath = baseHost->string();
  // An event handler run by the pump may change the properties; the request keeps its own.
  const std::string password = Password;

  UnzExecRequest request{};
  request.archivePath = archivePath.c_str();
  request.password = password.c_str();
  request.baseDir = basePath.c_str();
  request.flags = (ExtrOptions.count(TExtrOpt::ExtrOverWrite) ? UNZ_OPT_OVERWRITE : 0u) |
                  (ExtrOptions.count(TExtrOpt::ExtrDirNames) ? UNZ_OPT_DIRNAMES : 0u);
  request.members = memberPointers.data();
  request.memberCount = static_cast<uint32_t>(memberPointers.size());
  request.onMessage = ForwardLibraryMessage;
  request.onPump = PumpDuringRequest;
  request.context = this;

  int result = library.Exec(request);
  if (result < 0) {
    ShowFailure(RequestFailureText(result, zipFileName_, baseDir));
    return 0;
  }
  return result;
}

}  // namespace zip
