// The registry on Windows itself, through its own API on UTF-16 names: there is always one, and
// nothing to boot. A key that a job is to change is saved into a registry file (registry_file.h)
// with every value's type and bytes and every subkey, and put back from it, as Wine's `reg`
// exports and imports one on Linux; the file is read whole and checked before the registry is
// touched, so that a file that is not ours, or is damaged, changes nothing.
#include "platform/wine_registry.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/codepage.h"
#include "platform/host_file.h"
#include "platform/registry_file.h"

#include "platform/system_api_win32.h"

namespace fs = std::filesystem;

namespace win {

namespace {

// A key that a job keeps is a product's entry: a file of this size is no file of ours.
constexpr std::size_t kLargestFile = 64 * 1024 * 1024;

struct Hive {
  std::u16string_view name;
  std::u16string_view shortName;
  HKEY handle;
};

const Hive kHives[] = {
    {u"HKEY_LOCAL_MACHINE", u"HKLM", HKEY_LOCAL_MACHINE},
    {u"HKEY_CURRENT_USER", u"HKCU", HKEY_CURRENT_USER},
    {u"HKEY_CLASSES_ROOT", u"HKCR", HKEY_CLASSES_ROOT},
    {u"HKEY_USERS", u"HKU", HKEY_USERS},
    {u"HKEY_CURRENT_CONFIG", u"HKCC", HKEY_CURRENT_CONFIG},
};

// A key by its hive and its path under it.
struct KeyName {
  const Hive* hive = nullptr;
  std::wstring path;

  // The name as registry files give it: the hive's full name.
  std::u16string Full() const {
    return std::u16string(hive->name) + u"\\" + std::u16string(path.begin(), path.end());
  }
};

bool SameAscii(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto fold = [](char16_t c) { return c >= u'a' && c <= u'z' ? c - u'a' + u'A' : c; };
    if (fold(a[i]) != fold(b[i])) {
      return false;
    }
  }
  return true;
}

// A key under a hive; none for a hive alone, which is never the program's to change.
std::optional<KeyName> ParseKey(std::u16string_view key) {
  const std::size_t slash = key.find(u'\\');
  if (slash == std::u16string_view::npos || slash + 1 == key.size()) {
    return std::nullopt;
  }
  const std::u16string_view hive = key.substr(0, slash);
  for (const Hive& candidate : kHives) {
    if (SameAscii(hive, candidate.name) || SameAscii(hive, candidate.shortName)) {
      const std::u16string_view path = key.substr(slash + 1);
      return KeyName{&candidate, std::wstring(path.begin(), path.end())};
    }
  }
  return std::nullopt;
}

std::string SystemError(DWORD error) {
  char* text = nullptr;
  const DWORD size =
      FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                         FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK,
                     nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string out = size > 0 && text ? std::string(text, size) : "";
  LocalFree(text);
  while (!out.empty() && (out.back() == ' ' || out.back() == '.')) {
    out.pop_back();
  }
  return (out.empty() ? "Windows error" : out) + " (error " + std::to_string(error) + ")";
}

std::string Named(const std::u16string& key) {
  return WideToAnsi(key);
}

class OpenKey {
 public:
  OpenKey() = default;
  ~OpenKey() {
    if (handle_) {
      RegCloseKey(handle_);
    }
  }
  OpenKey(OpenKey&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
  OpenKey(const OpenKey&) = delete;
  OpenKey& operator=(const OpenKey&) = delete;
  HKEY* Out() { return &handle_; }
  HKEY get() const { return handle_; }

 private:
  HKEY handle_ = nullptr;
};

// The key's values and, after it, each subkey's, in the registry's order.
LONG ReadTree(HKEY handle, const std::u16string& path, std::vector<regfile::Key>& keys) {
  DWORD subkeys = 0, longestSubkey = 0, values = 0, longestName = 0, largestData = 0;
  LONG status = RegQueryInfoKeyW(handle, nullptr, nullptr, nullptr, &subkeys, &longestSubkey,
                                 nullptr, &values, &longestName, &largestData, nullptr, nullptr);
  if (status != ERROR_SUCCESS) {
    return status;
  }
  regfile::Key key{path, {}};
  std::wstring name(longestName + 1, L'\0');
  std::string data(largestData, '\0');
  for (DWORD i = 0; i < values; ++i) {
    DWORD nameSize = static_cast<DWORD>(name.size());
    DWORD dataSize = static_cast<DWORD>(data.size());
    DWORD type = 0;
    status = RegEnumValueW(handle, i, name.data(), &nameSize, nullptr, &type,
                           reinterpret_cast<BYTE*>(data.data()), &dataSize);
    if (status == ERROR_MORE_DATA) {
      // The key changed under us since it was measured: measured again, once.
      name.resize(name.size() * 2 + 256);
      data.resize(std::max<std::size_t>(data.size() * 2, dataSize));
      nameSize = static_cast<DWORD>(name.size());
      dataSize = static_cast<DWORD>(data.size());
      status = RegEnumValueW(handle, i, name.data(), &nameSize, nullptr, &type,
                             reinterpret_cast<BYTE*>(data.data()), &dataSize);
    }
    if (status != ERROR_SUCCESS) {
      return status;
    }
    key.values.push_back({std::u16string(name.begin(), name.begin() + nameSize), type,
                          std::string(data.data(), dataSize)});
  }
  keys.push_back(std::move(key));
  std::wstring subkey(longestSubkey + 1, L'\0');
  for (DWORD i = 0; i < subkeys; ++i) {
    DWORD size = static_cast<DWORD>(subkey.size());
    status = RegEnumKeyExW(handle, i, subkey.data(), &size, nullptr, nullptr, nullptr, nullptr);
    if (status != ERROR_SUCCESS) {
      return status;
    }
    OpenKey sub;
    status = RegOpenKeyExW(handle, subkey.c_str(), 0, KEY_READ, sub.Out());
    if (status != ERROR_SUCCESS) {
      return status;
    }
    status = ReadTree(sub.get(),
                      path + u"\\" + std::u16string(subkey.begin(), subkey.begin() + size), keys);
    if (status != ERROR_SUCCESS) {
      return status;
    }
  }
  return ERROR_SUCCESS;
}

// The file, new at its name and on the disk before the key that it keeps is changed.
bool WriteWhole(const fs::path& file, const std::string& bytes, std::string& why) {
  if (!DeleteFileW(file.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) {
    why = "cannot replace " + file.string() + ": " + SystemError(GetLastError());
    return false;
  }
  const HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    why = "cannot make " + file.string() + ": " + SystemError(GetLastError());
    return false;
  }
  DWORD written = 0;
  const bool whole =
      WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
      written == bytes.size() && FlushFileBuffers(handle);
  const DWORD error = GetLastError();
  CloseHandle(handle);
  if (!whole) {
    DeleteFileW(file.c_str());
    why = "cannot write " + file.string() + ": " + SystemError(error);
  }
  return whole;
}

}  // namespace

std::string WineRegistryMissing() {
  return "";
}

Boot BootPrefix(std::string&) {
  return Boot::NotNeeded;
}

KeyExport ExportRegistryKey(const std::string& key, const fs::path& file, std::string& why) {
  const auto name = ParseKey(AnsiToWide(key));
  if (!name) {
    why = "\"" + key + "\" is not a key under one of the registry's hives";
    return KeyExport::Failed;
  }
  OpenKey handle;
  LONG status = RegOpenKeyExW(name->hive->handle, name->path.c_str(), 0, KEY_READ, handle.Out());
  if (status == ERROR_FILE_NOT_FOUND) {
    return KeyExport::Missing;
  }
  std::vector<regfile::Key> keys;
  if (status == ERROR_SUCCESS) {
    status = ReadTree(handle.get(), name->Full(), keys);
  }
  if (status != ERROR_SUCCESS) {
    why = "cannot read the key " + key + ": " + SystemError(static_cast<DWORD>(status));
    return KeyExport::Failed;
  }
  return WriteWhole(file, regfile::Write(keys), why) ? KeyExport::Saved : KeyExport::Failed;
}

bool ImportRegistryFile(const fs::path& file, std::string& why) {
  std::string bytes;
  switch (ReadRegularFile(file, kLargestFile, bytes, LinkRule::DoNotFollow)) {
    case ReadResult::Read:
      break;
    case ReadResult::Missing:
      why = "there is no registry file " + file.string();
      return false;
    case ReadResult::TooLarge:
      why = "the registry file " + file.string() + " is too large to be one of ours";
      return false;
    default:
      why = "cannot read the registry file " + file.string() + ": " + std::strerror(errno);
      return false;
  }
  std::string invalid;
  const auto keys = regfile::Read(bytes, invalid);
  if (!keys) {
    why = "the registry file " + file.string() + " is refused: " + invalid;
    return false;
  }
  // Every key is opened, or made, before any value is set; keys made for a file that then fails
  // go again.
  std::vector<OpenKey> handles;
  std::vector<KeyName> made;
  const auto undoMade = [&] {
    handles.clear();
    for (auto it = made.rbegin(); it != made.rend(); ++it) {
      RegDeleteKeyW(it->hive->handle, it->path.c_str());
    }
  };
  for (const regfile::Key& key : *keys) {
    const auto name = ParseKey(key.path);
    if (!name) {
      undoMade();
      why = "the registry file names the key " + Named(key.path) + ", which is under no hive";
      return false;
    }
    OpenKey handle;
    DWORD disposition = 0;
    const LONG status =
        RegCreateKeyExW(name->hive->handle, name->path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_SET_VALUE, nullptr, handle.Out(), &disposition);
    if (status != ERROR_SUCCESS) {
      undoMade();
      why =
          "cannot open the key " + Named(key.path) + ": " + SystemError(static_cast<DWORD>(status));
      return false;
    }
    if (disposition == REG_CREATED_NEW_KEY) {
      made.push_back(*name);
    }
    handles.push_back(std::move(handle));
  }
  for (std::size_t k = 0; k < keys->size(); ++k) {
    for (const regfile::Value& value : (*keys)[k].values) {
      const std::wstring name(value.name.begin(), value.name.end());
      const LONG status = RegSetValueExW(
          handles[k].get(), name.empty() ? nullptr : name.c_str(), 0, value.type,
          reinterpret_cast<const BYTE*>(value.data.data()), static_cast<DWORD>(value.data.size()));
      if (status != ERROR_SUCCESS) {
        why = "cannot set the value \"" + Named(value.name) + "\" of " + Named((*keys)[k].path) +
              ": " + SystemError(static_cast<DWORD>(status));
        return false;
      }
    }
    // On the disk when the call returns, as the journal's records are.
    RegFlushKey(handles[k].get());
  }
  return true;
}

bool DeleteRegistryKey(const std::string& key, std::string& why) {
  const auto name = ParseKey(AnsiToWide(key));
  if (!name) {
    why = "\"" + key + "\" is not a key under one of the registry's hives";
    return false;
  }
  OpenKey handle;
  LONG status = RegOpenKeyExW(name->hive->handle, name->path.c_str(), 0, KEY_READ, handle.Out());
  if (status == ERROR_FILE_NOT_FOUND) {
    why = "there is no key " + key;
    return false;
  }
  if (status == ERROR_SUCCESS) {
    status = RegDeleteTreeW(name->hive->handle, name->path.c_str());
  }
  if (status != ERROR_SUCCESS) {
    why = "cannot delete the key " + key + ": " + SystemError(static_cast<DWORD>(status));
    return false;
  }
  RegFlushKey(name->hive->handle);
  return true;
}

}  // namespace win
