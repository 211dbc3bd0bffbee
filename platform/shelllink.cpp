#include "platform/shelllink.h"

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/host_file.h"
#include "platform/internal.h"
#include "platform/paths.h"
#include "platform/step_log.h"

namespace win {

namespace {

constexpr std::uint32_t kHeaderSize = 0x4C;
constexpr std::uint32_t kHasLinkInfo = 0x02;
constexpr std::uint32_t kHasName = 0x04;
constexpr std::uint32_t kHasWorkingDir = 0x10;
constexpr std::uint32_t kHasArguments = 0x20;
constexpr std::uint32_t kHasIconLocation = 0x40;
constexpr std::uint32_t kIsUnicode = 0x80;
constexpr std::uint32_t kVolumeIdAndLocalBasePath = 0x01;
constexpr std::uint32_t kLinkInfoHeaderWithUnicode = 0x24;
constexpr std::uint32_t kDriveFixed = 3;
constexpr std::uint32_t kShowNormal = 1;
// The counted strings of StringData hold at most this many UTF-16 units.
constexpr std::size_t kMaxCountedString = 0xFFFF;

constexpr HRESULT kPathNotFound = static_cast<HRESULT>(0x80070003);
constexpr HRESULT kAccessDenied = static_cast<HRESULT>(0x80070005);

void PutU16(std::string& out, std::uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}

void PutU32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) {
    out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  }
}

void PutU64(std::string& out, std::uint64_t v) {
  PutU32(out, static_cast<std::uint32_t>(v));
  PutU32(out, static_cast<std::uint32_t>(v >> 32));
}

void PutGuid(std::string& out, const GUID& g) {
  PutU32(out, g.Data1);
  PutU16(out, g.Data2);
  PutU16(out, g.Data3);
  out.append(reinterpret_cast<const char*>(g.Data4), sizeof g.Data4);
}

void PutWide(std::string& out, const std::u16string& text) {
  for (char16_t c : text) {
    PutU16(out, static_cast<std::uint16_t>(c));
  }
}

// StringData entry: a count of UTF-16 units, then the units, no terminator.
void PutCountedString(std::string& out, const std::string& ansi) {
  const std::u16string wide = AnsiToWide(ansi);
  PutU16(out, static_cast<std::uint16_t>(wide.size()));
  PutWide(out, wide);
}

std::string BuildLinkInfo(const std::string& path) {
  // An empty volume label; Wine and lnkinfo ask no more of the volume than its kind.
  std::string volume;
  PutU32(volume, 0x11);
  PutU32(volume, kDriveFixed);
  PutU32(volume, 0);  // serial number
  PutU32(volume, 0x10);
  volume.push_back('\0');

  const std::string localBasePath = path + '\0';
  const std::string commonPathSuffix(1, '\0');
  std::string localBasePathUnicode;
  PutWide(localBasePathUnicode, AnsiToWide(path) + u'\0');
  std::string commonPathSuffixUnicode;
  PutU16(commonPathSuffixUnicode, 0);

  const std::uint32_t volumeOffset = kLinkInfoHeaderWithUnicode;
  const auto localOffset = static_cast<std::uint32_t>(volumeOffset + volume.size());
  const auto suffixOffset = static_cast<std::uint32_t>(localOffset + localBasePath.size());
  const auto localUnicodeOffset =
      static_cast<std::uint32_t>(suffixOffset + commonPathSuffix.size());
  const auto suffixUnicodeOffset =
      static_cast<std::uint32_t>(localUnicodeOffset + localBasePathUnicode.size());
  const auto size =
      static_cast<std::uint32_t>(suffixUnicodeOffset + commonPathSuffixUnicode.size());

  std::string info;
  PutU32(info, size);
  PutU32(info, kLinkInfoHeaderWithUnicode);
  PutU32(info, kVolumeIdAndLocalBasePath);
  PutU32(info, volumeOffset);
  PutU32(info, localOffset);
  PutU32(info, 0);  // no network link
  PutU32(info, suffixOffset);
  PutU32(info, localUnicodeOffset);
  PutU32(info, suffixUnicodeOffset);
  info += volume;
  info += localBasePath;
  info += commonPathSuffix;
  info += localBasePathUnicode;
  info += commonPathSuffixUnicode;
  return info;
}

// Writes bytes under a temporary name in the folder of `target`, then renames it over the
// target, so that readers see the old file or the whole new one and a failure leaves nothing.
HRESULT ReplaceFile(const std::filesystem::path& target, const std::string& bytes) {
  struct stat info {};
  switch (detail::ExamineWriteSpot(target, info)) {
    case detail::WriteSpot::NoFolder:
      return kPathNotFound;
    case detail::WriteSpot::FolderReadOnly:
    case detail::WriteSpot::FileReadOnly:
    case detail::WriteSpot::NotAFile:
      // A folder, pipe or device at the link file's name is no link file to replace.
      return kAccessDenied;
    case detail::WriteSpot::Free:
    case detail::WriteSpot::Link:
    case detail::WriteSpot::File:
    case detail::WriteSpot::Unknown:
      break;
  }
  return ReplaceFileContents(target, bytes) ? S_OK : E_FAIL;
}

class ShellLink final : public IShellLinkA, public IPersistFile {
 public:
  HRESULT QueryInterface(const IID& iid, void** object) override {
    if (!object) {
      return E_POINTER;
    }
    if (iid == IID_IUnknown || iid == IID_IShellLinkA) {
      *object = static_cast<IShellLinkA*>(this);
    } else if (iid == IID_IPersistFile) {
      *object = static_cast<IPersistFile*>(this);
    } else {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  std::uint32_t AddRef() override { return ++refs_; }
  std::uint32_t Release() override {
    const std::uint32_t left = --refs_;
    if (left == 0) {
      delete this;
    }
    return left;
  }

  HRESULT SetPath(const char* file) override {
    if (!file || std::strlen(file) >= MAX_PATH) {
      return E_INVALIDARG;
    }
    data_.path = file;
    RecordTarget();
    return S_OK;
  }
  HRESULT SetDescription(const char* name) override { return SetText(data_.description, name); }
  HRESULT SetArguments(const char* args) override { return SetText(data_.arguments, args); }
  HRESULT SetIconLocation(const char* iconPath, int icon) override {
    const HRESULT hr = SetText(data_.iconLocation, iconPath);
    if (SUCCEEDED(hr)) {
      data_.iconIndex = icon;
    }
    return hr;
  }
  HRESULT SetWorkingDirectory(const char* dir) override {
    return SetText(data_.workingDirectory, dir);
  }

  HRESULT Save(const char16_t* fileName, bool /*remember*/) override {
    if (!fileName || !*fileName) {
      return E_INVALIDARG;
    }
    const auto host = ToHost(WideToAnsi(fileName));
    if (!host) {
      return kPathNotFound;
    }
    const HRESULT saved = ReplaceFile(*host, BuildShellLinkFile(data_));
    if (SUCCEEDED(saved)) {
      LogStep("Saved link " + GetFullPathName(WideToAnsi(fileName)) + " to " + data_.path);
    }
    return saved;
  }
  HRESULT SaveCompleted(const char16_t* /*fileName*/) override { return S_OK; }

 private:
  ~ShellLink() = default;

  static HRESULT SetText(std::string& field, const char* text) {
    const std::string value = text ? text : "";
    if (AnsiToWide(value).size() > kMaxCountedString) {
      return E_INVALIDARG;
    }
    field = value;
    return S_OK;
  }

  // Windows stores what it finds of the target when the path is set; a missing target
  // leaves zeros, which readers take as "unknown".
  void RecordTarget() {
    data_.fileAttributes = 0;
    data_.fileSize = 0;
    data_.creationTime = data_.accessTime = data_.writeTime = 0;
    const DWORD attributes = GetFileAttributes(data_.path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      return;
    }
    data_.fileAttributes = attributes;
    const auto host = ToHost(data_.path);
    if (const auto facts = host ? detail::LinkTargetFacts(*host) : std::nullopt) {
      data_.fileSize = facts->size;
      data_.writeTime = facts->writeTime;
      data_.accessTime = facts->accessTime;
      data_.creationTime = facts->creationTime;
    }
  }

  std::atomic<std::uint32_t> refs_{1};
  ShellLinkData data_;
};

}  // namespace

std::string BuildShellLinkFile(const ShellLinkData& link) {
  std::uint32_t flags = kIsUnicode;
  if (!link.path.empty()) {
    flags |= kHasLinkInfo;
  }
  if (!link.description.empty()) {
    flags |= kHasName;
  }
  if (!link.workingDirectory.empty()) {
    flags |= kHasWorkingDir;
  }
  if (!link.arguments.empty()) {
    flags |= kHasArguments;
  }
  if (!link.iconLocation.empty()) {
    flags |= kHasIconLocation;
  }

  std::string out;
  PutU32(out, kHeaderSize);
  PutGuid(out, CLSID_ShellLink);
  PutU32(out, flags);
  PutU32(out, link.fileAttributes);
  PutU64(out, link.creationTime);
  PutU64(out, link.accessTime);
  PutU64(out, link.writeTime);
  PutU32(out, link.fileSize);
  PutU32(out, static_cast<std::uint32_t>(link.iconIndex));
  PutU32(out, kShowNormal);
  PutU16(out, 0);  // hot key
  PutU16(out, 0);  // reserved
  PutU32(out, 0);
  PutU32(out, 0);

  if (flags & kHasLinkInfo) {
    out += BuildLinkInfo(link.path);
  }
  // StringData, in the order the format fixes: name, working folder, arguments, icon.
  if (flags & kHasName) {
    PutCountedString(out, link.description);
  }
  if (flags & kHasWorkingDir) {
    PutCountedString(out, link.workingDirectory);
  }
  if (flags & kHasArguments) {
    PutCountedString(out, link.arguments);
  }
  if (flags & kHasIconLocation) {
    PutCountedString(out, link.iconLocation);
  }
  PutU32(out, 0);  // terminal block: no extra data
  return out;
}

HRESULT CreateShellLink(const IID& iid, void** object) {
  auto* link = new ShellLink;
  const HRESULT hr = link->QueryInterface(iid, object);
  static_cast<IShellLinkA*>(link)->Release();
  return hr;
}

}  // namespace win
