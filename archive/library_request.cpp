/*
 * Prepares, runs and concludes one request to the extraction library. The constructor checks the
 * extraction folder and the archive, maps both to host paths, loads the library or reuses the one
 * the component kept, and copies everything the request needs (member names, password, options)
 * into the object. Run points a C request structure at those copies and passes `this` as the
 * context of every callback, so the object must outlive the library's Exec call. Conclude runs
 * afterwards on the component's thread, passing on any messages kept during Run and turning a
 * negative result into a shown failure.
 */
#include "archive/library_request.h"

#include <filesystem>
#include <optional>

#include "archive/event_pump.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/paths.h"
#include "product/product.h"

namespace fs = std::filesystem;

namespace zip {

namespace {

// The distribution's name for the extraction library, which lies beside the program.
constexpr const char* kLibraryName = product::ExtractionLibrary;

// `archive` is the component's name for the archive and `base` the Windows form of the extraction
// folder; a code not listed still names the library and gives the number itself.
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

}  // namespace

LibraryRequest::LibraryRequest(TZipBuilder& zip, const std::vector<std::string>& names)
    : zip_(zip) {
  // The current directory is changed only when a folder is named; without one, the current
  // directory itself becomes the base.
  if (!zip.ExtrBaseDir.empty()) {
    if (!win::DirectoryExists(zip.ExtrBaseDir)) {
      zip.ShowFailure("Extraction folder not found: " + zip.ExtrBaseDir);
      return;
    }
    win::SetCurrentDirectory(zip.ExtrBaseDir);
  }
  baseDir_ = zip.ExtrBaseDir.empty() ? win::GetCurrentDirectory() : zip.ExtrBaseDir;
  const std::optional<fs::path> baseHost = win::ToHost(baseDir_);
  std::optional<fs::path> archiveHost;
  if (!zip.ZipFileName().empty()) {
    archiveHost = win::ToHost(zip.ZipFileName());
  }
  std::error_code ec;
  // The error_code overload keeps a failing check from throwing, so an unreadable path counts as a
  // missing archive. The archive is checked before the folder, so its failure is the one shown
  // when both fail.
  if (!archiveHost || !fs::is_regular_file(*archiveHost, ec)) {
    zip.ShowFailure("Archive not found: " + zip.ZipFileName());
    return;
  }
  if (!baseHost) {
    zip.ShowFailure("Extraction folder not found: " + baseDir_);
    return;
  }

  // Like LoadLibrary with a bare name: the program's folder first, matched as Windows would.
  const std::string folder = zip.DLLDirectory.empty()
                                 ? win::ExtractFilePath(win::GetModuleFileName())
                                 : zip.DLLDirectory + "\\";
  const std::string libraryPath = folder + kLibraryName;
  const std::optional<fs::path> libraryHost = win::ToHost(libraryPath);
  if (!libraryHost) {
    zip.ShowFailure("Unable to load " + libraryPath);
    return;
  }
  std::shared_ptr<UnzDllModule> library;
  // The kept module is reused only for the same host path; shared ownership lets the component
  // keep it after this request lets go.
  if (zip.keptLibrary_ && zip.keptLibraryPath_ == *libraryHost) {
    library = zip.keptLibrary_;
  } else {
    library = std::make_shared<UnzDllModule>(*libraryHost);
  }
  // Every status but Loaded shows a failure and returns before library_ is set, so ready() stays
  // false.
  switch (library->status()) {
    case UnzDllModule::Status::Loaded:
      break;
    case UnzDllModule::Status::NotLoadable:
      zip.ShowFailure("Unable to load " + libraryPath);
      return;
    case UnzDllModule::Status::NoEntryPoints:
      zip.ShowFailure(libraryPath + " is not an extraction library: an entry point is missing");
      return;
    case UnzDllModule::Status::UnknownVersion:
      zip.ShowFailure(libraryPath + " has version " + std::to_string(library->version()) +
                      ", which this program cannot use");
      return;
  }

  members_.reserve(names.size());
  for (const auto& name : names) {
    members_.push_back(win::AnsiToUtf8(name));
  }
  // The pointers are taken only after every name is in place, because growing members_ could move
  // the strings' characters; members_ must not change after this.
  for (const auto& member : members_) {
    memberPointers_.push_back(member.c_str());
  }
  archivePath_ = archiveHost->string();
  basePath_ = baseHost->string();
  // An event handler run by the pump may change the properties; the request keeps its own.
  password_ = zip.Password;
  flags_ = (zip.ExtrOptions.count(TExtrOpt::ExtrOverWrite) ? UNZ_OPT_OVERWRITE : 0u) |
           (zip.ExtrOptions.count(TExtrOpt::ExtrDirNames) ? UNZ_OPT_DIRNAMES : 0u);
  if (zip.keepLibrary_) {
    zip.keptLibrary_ = library;
    zip.keptLibraryPath_ = *libraryHost;
  }
  // Assigned last: reaching this line is what makes ready() true.
  library_ = std::move(library);
}

int LibraryRequest::Run(bool onComponentThread, UnzDataFn onData, void* dataContext) {
  keepMessages_ = !onComponentThread;
  onData_ = onData;
  dataContext_ = dataContext;

  UnzExecRequest request{};
  request.archivePath = archivePath_.c_str();
  request.password = password_.c_str();
  request.baseDir = basePath_.c_str();
  request.flags = flags_;
  request.members = memberPointers_.data();
  request.memberCount = static_cast<uint32_t>(memberPointers_.size());
  request.onMessage = OnMessage;
  // Off the component's thread no pump is given, and messages are kept rather than sent to the
  // handler.
  request.onPump = onComponentThread ? OnPump : nullptr;
  // OnData is given only when a data function exists; it forwards each piece to onData_ with
  // dataContext_.
  request.onData = onData ? OnData : nullptr;
  request.context = this;
  return library_->Exec(request);
}

int LibraryRequest::Conclude(int result) {
  // Kept messages go out in the order they arrived and before any failure box; without a handler
  // they are dropped.
  for (const auto& [kind, text] : kept_) {
    if (zip_.OnMessage) {
      zip_.OnMessage(kind, win::Utf8ToAnsi(text));
    }
  }
  kept_.clear();
  if (result < 0) {
    zip_.ShowFailure(RequestFailureText(result, zip_.ZipFileName(), baseDir_));
    return 0;
  }
  return result;
}

// The library's callbacks run inside its C frames: nothing may unwind through them.
void LibraryRequest::OnMessage(void* context, int kind, const char* text) {
  // Every exception, the handler's included, is swallowed here, so a failing handler loses one
  // message rather than unwinding through the library.
  try {
    auto* self = static_cast<LibraryRequest*>(context);
    if (self->keepMessages_) {
      self->kept_.emplace_back(kind, text);
    } else if (self->zip_.OnMessage) {
      self->zip_.OnMessage(kind, win::Utf8ToAnsi(text));
    }
  } catch (...) {
  }
}

void LibraryRequest::OnPump(void*) {
  try {
    PumpEvents();
  } catch (...) {
  }
}

// Unlike the other callbacks this one has no try block, so the onData function given to Run must
// not throw.
int LibraryRequest::OnData(void* context, const void* data, size_t size) {
  auto* self = static_cast<LibraryRequest*>(context);
  return self->onData_(self->dataContext_, data, size);
}

}  // namespace zip
