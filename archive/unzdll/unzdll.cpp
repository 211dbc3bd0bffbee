// UnzDll.dll: the extraction library that the archive component loads for each extraction.
// It reads the archive with libzip (stored, deflated and BZip2 members, traditional PKWARE and
// WinZip AES encryption) and streams each member to disk in pieces, never whole in memory.
// WinZip AES members of those methods it deciphers itself, with the system's AES (OpenSSL on
// Linux, CNG on Windows), zlib and libbz2 (aes_member.h).
#include <zip.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archive/unzdll/aes_member.h"
#include "archive/unzdll/archive_layout.h"
#include "archive/unzdll/host_io.h"
#include "archive/unzdll/member_folders.h"
#include "archive/unzdll/member_names.h"
#include "archive/unzdll/member_source.h"
#include "archive/unzdll/unzdll_api.h"
#include "platform/host_file.h"

namespace fs = std::filesystem;

namespace unzdll {
namespace {

constexpr size_t kChunkSize = 64 * 1024;

struct ArchiveCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct MemberCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;

// libzip's AES methods in the order of WinZip's strengths 1, 2, 3.
constexpr zip_uint16_t kAesMethods[] = {ZIP_EM_AES_128, ZIP_EM_AES_192, ZIP_EM_AES_256};

// Not std::to_string: its digit table is a unique symbol, which would keep the library loaded
// after the component frees it.
std::string Decimal(zip_uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(value));
  return text;
}

int ResultForOpenError(int zipError) {
  switch (zipError) {
    case ZIP_ER_NOZIP:
    case ZIP_ER_INCONS:
    case ZIP_ER_MULTIDISK:
      return UNZ_E_NOTZIP;
    case ZIP_ER_MEMORY:
      return UNZ_E_INTERNAL;
    default:
      return UNZ_E_OPEN;
  }
}

int ResultForMemberError(int zipError) {
  switch (zipError) {
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD:
      return UNZ_E_PASSWORD;
    case ZIP_ER_COMPNOTSUPP:
    case ZIP_ER_ENCRNOTSUPP:
    case ZIP_ER_OPNOTSUPP:
      return UNZ_E_UNSUPPORTED;
    case ZIP_ER_MEMORY:
    case ZIP_ER_INTERNAL:
      return UNZ_E_INTERNAL;
    case ZIP_ER_READ:
    case ZIP_ER_SEEK:
    case ZIP_ER_OPEN:
      return UNZ_E_OPEN;
    default:  // CRC, inflate, authentication, premature end, inconsistent headers
      return UNZ_E_DATA;
  }
}

// Opens the archive only when it is a regular file: a pipe or device in its place would block
// the reader or never end. zipError is ZIP_ER_OPEN for anything else. `raw` is another
// descriptor of the same file, for the members that the library reads itself.
Archive OpenArchive(const char* path, win::FileHandle& raw, int& zipError) {
  win::FileHandle file = win::OpenRegularFile(HostPath(path));
  if (file) {
    raw = ReopenForReading(file);
  }
  if (!file || !raw) {
    zipError = ZIP_ER_OPEN;
    return nullptr;
  }
  Archive archive(zip_fdopen(file.get(), 0, &zipError));
  if (archive) {
    file.Release();  // the archive closes it
  }
  return archive;
}

// The strength (1 to 3) of a WinZip AES member, 0 for any other.
int AesStrength(const zip_stat_t& stat) {
  if (stat.valid & ZIP_STAT_ENCRYPTION_METHOD) {
    for (int i = 0; i < 3; ++i) {
      if (stat.encryption_method == kAesMethods[i]) {
        return i + 1;
      }
    }
  }
  return 0;
}

// Whether a directory read beside libzip is the one that libzip reads.
bool MatchesLibzip(zip_t* archive, const Directory& directory) {
  if (directory.size() != static_cast<zip_uint64_t>(zip_get_num_entries(archive, 0))) {
    return false;
  }
  for (zip_uint64_t i = 0; i < directory.size(); ++i) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive, i, 0, &stat) != 0) {
      return false;
    }
    const DirectoryEntry& entry = directory[i];
    if (((stat.valid & ZIP_STAT_COMP_SIZE) && stat.comp_size != entry.compressedSize) ||
        ((stat.valid & ZIP_STAT_SIZE) && stat.size != entry.size) ||
        ((stat.valid & ZIP_STAT_CRC) && stat.crc != entry.crc) ||
        (AesStrength(stat) != 0) != (entry.aesVersion != 0)) {
      return false;
    }
  }
  return true;
}

// A member read through libzip.
class LibzipMember final : public MemberSource {
 public:
  LibzipMember(zip_t* archive, zip_uint64_t index) : archive_(archive), index_(index) {}

  bool Open(const char* password) {
    file_.reset(zip_fopen_index_encrypted(archive_, index_, 0, password));
    return file_ || Fail(zip_get_error(archive_));
  }

  std::int64_t Read(char* buffer, std::size_t size) override {
    const zip_int64_t n = zip_fread(file_.get(), buffer, size);
    if (n < 0) {
      Fail(zip_file_get_error(file_.get()));
    }
    return n;
  }

  // Closing reports what the last read may not have: a CRC or authentication failure.
  bool Finish() override {
    if (const int error = zip_fclose(file_.release()); error != 0) {
      zip_error_t closeError;
      zip_error_init_with_code(&closeError, error);
      Fail(&closeError);
      zip_error_fini(&closeError);
      return false;
    }
    return true;
  }

 private:
  bool Fail(zip_error_t* error) {
    return MemberSource::Fail(ResultForMemberError(zip_error_code_zip(error)),
                              zip_error_strerror(error));
  }

  zip_t* archive_;
  zip_uint64_t index_;
  std::unique_ptr<zip_file_t, MemberCloser> file_;
};

class Request {
 public:
  explicit Request(const UnzExecRequest& request) : r_(request) {}

  int Run() {
    if (!r_.archivePath || !r_.baseDir || (r_.memberCount > 0 && !r_.members)) {
      return Fail(UNZ_E_ARGS, "malformed request");
    }
    base_ = HostPath(r_.baseDir);
    std::error_code ec;
    if (!fs::is_directory(base_, ec)) {
      return Fail(UNZ_E_BASEDIR, "base folder not found: " + PathText(base_));
    }
    int zipError = 0;
    Archive archive = OpenArchive(r_.archivePath, file_, zipError);
    if (!archive) {
      zip_error_t error;
      zip_error_init_with_code(&error, zipError);
      std::string text = std::string(r_.archivePath) + ": " + zip_error_strerror(&error);
      zip_error_fini(&error);
      return Fail(ResultForOpenError(zipError), text);
    }
    zip_int64_t entries = zip_get_num_entries(archive.get(), 0);
    int written = 0;
    for (zip_int64_t i = 0; i < entries; ++i) {
      auto index = static_cast<zip_uint64_t>(i);
      const char* name = zip_get_name(archive.get(), index, ZIP_FL_ENC_GUESS);
      if (!name || !Requested(name)) {
        continue;
      }
      Pump();
      int result = ExtractMember(archive.get(), index, name);
      if (result < 0) {
        return result;
      }
      written += result;
    }
    return written;
  }

 private:
  bool Requested(const char* name) const {
    if (r_.memberCount == 0) {
      return true;
    }
    for (uint32_t i = 0; i < r_.memberCount; ++i) {
      if (r_.members[i] && MatchesMemberPattern(r_.members[i], name)) {
        return true;
      }
    }
    return false;
  }

  // 1 when the member was written, 0 when it was passed over, UNZ_E_* on failure.
  int ExtractMember(zip_t* archive, zip_uint64_t index, const std::string& name) {
    auto target = TargetForMember(name, (r_.flags & UNZ_OPT_DIRNAMES) != 0);
    if (!target) {
      Message(UNZ_MSG_SKIPPED, name + ": not a file name that can be written");
      return 0;
    }
    auto folder = MakeFolders(base_, target->folders);
    if (!folder) {
      return Fail(UNZ_E_WRITE, name + ": cannot create its folder");
    }
    // On Windows a name that differs only in letter case is the same file: it is replaced or
    // kept, never joined by a second file beside it.
    fs::path path = *folder / HostPath(ExistingSpelling(*folder, target->fileName));
    bool overwrite = (r_.flags & UNZ_OPT_OVERWRITE) != 0;
    std::error_code ec;
    if (!overwrite && fs::exists(fs::symlink_status(path, ec))) {
      Message(UNZ_MSG_SKIPPED, name + ": " + PathText(path) + " exists");
      return 0;
    }

    zip_stat_t stat;
    zip_stat_init(&stat);
    std::optional<time_t> mtime;
    std::optional<zip_uint64_t> statedSize;
    if (zip_stat_index(archive, index, 0, &stat) == 0) {
      if (stat.valid & ZIP_STAT_MTIME) {
        mtime = stat.mtime;
      }
      if (stat.valid & ZIP_STAT_SIZE) {
        statedSize = stat.size;
      }
    }
    const char* password = r_.password && *r_.password ? r_.password : nullptr;
    int result = 0;
    std::unique_ptr<MemberSource> member = OpenMember(archive, index, stat, name, password, result);
    if (!member) {
      return result;
    }

    win::NewFile output(win::NewFile::InFolder{*folder});
    if (!output.ok()) {
      return Fail(UNZ_E_WRITE, name + ": cannot create a file in " + PathText(*folder) + ": " +
                                   std::strerror(errno));
    }
    std::vector<char> buffer(kChunkSize);
    zip_uint64_t total = 0;
    for (;;) {
      const std::int64_t n = member->Read(buffer.data(), buffer.size());
      if (n < 0) {
        return Fail(member->result(), name + ": " + member->text());
      }
      if (n == 0) {
        break;
      }
      // libzip checks the CRC only at the end, and not the size at all: a member whose data
      // inflates beyond its stated size would fill the disk first. Nothing past it is written.
      total += static_cast<zip_uint64_t>(n);
      if (statedSize && total > *statedSize) {
        return Fail(UNZ_E_DATA, name + ": inflates beyond its stated size of " +
                                    Decimal(*statedSize) + " bytes");
      }
      if (!output.Write(buffer.data(), static_cast<size_t>(n))) {
        return Fail(UNZ_E_WRITE, PathText(path) + ": " + std::strerror(errno));
      }
      if (!Data(buffer.data(), static_cast<size_t>(n))) {
        return Fail(UNZ_E_STOPPED, name + ": stopped by the caller");
      }
      Pump();
    }
    if (statedSize && total != *statedSize) {
      return Fail(UNZ_E_DATA, name + ": " + Decimal(total) + " bytes, not the " +
                                  Decimal(*statedSize) + " that its header states");
    }
    if (!member->Finish()) {
      return Fail(member->result(), name + ": " + member->text());
    }
    if (mtime) {
      // The member's own date; a failure here costs the date only.
      output.SetModificationTime(*mtime);
    }
    if (!output.Close() ||
        !output.Commit(path, overwrite ? win::Replace::Existing : win::Replace::Never)) {
      if (!overwrite && errno == EEXIST) {
        Message(UNZ_MSG_SKIPPED, name + ": " + PathText(path) + " exists");
        return 0;
      }
      return Fail(UNZ_E_WRITE, PathText(path) + ": " + std::strerror(errno));
    }
    Message(UNZ_MSG_INFO, name + " -> " + PathText(path));
    return 1;
  }

  // The member opened for reading, or nothing with `result` set when it cannot be: WinZip AES
  // members of the methods that libzip reads by the library itself, every other through libzip.
  std::unique_ptr<MemberSource> OpenMember(zip_t* archive, zip_uint64_t index,
                                           const zip_stat_t& stat, const std::string& name,
                                           const char* password, int& result) {
    const int strength = AesStrength(stat);
    const bool ownMethod =
        (stat.valid & ZIP_STAT_COMP_METHOD) && AesMember::Reads(stat.comp_method);
    if (strength == 0 || !ownMethod) {
      auto member = std::make_unique<LibzipMember>(archive, index);
      if (!member->Open(password)) {
        result = Fail(member->result(), name + ": " + member->text());
        return nullptr;
      }
      return member;
    }
    const Directory* directory = ReadDirectoryOnce(archive);
    if (!directory) {
      result = Fail(UNZ_E_NOTZIP, name + ": the archive's directory cannot be followed");
      return nullptr;
    }
    const DirectoryEntry& entry = (*directory)[index];
    if (entry.aesVersion != 1 && entry.aesVersion != 2) {
      result = Fail(UNZ_E_UNSUPPORTED,
                    name + ": WinZip AES version " + Decimal(entry.aesVersion) + " is unknown");
      return nullptr;
    }
    const std::optional<std::uint64_t> data = DataOffset(file_.get(), entry);
    if (!data) {
      result = Fail(UNZ_E_DATA, name +
                                    ": no local header at its offset, or its data runs past "
                                    "the end of the archive");
      return nullptr;
    }
    AesMember::Layout layout;
    layout.fd = file_.get();
    layout.data = *data;
    layout.storedSize = entry.compressedSize;
    layout.strength = strength;
    layout.method = static_cast<AesMember::Method>(stat.comp_method);
    // AE-2 states no CRC: its authentication code stands in for one.
    if (entry.aesVersion == 1) {
      layout.crc = entry.crc;
    }
    auto member = std::make_unique<AesMember>(layout);
    if (!member->Open(password)) {
      result = Fail(member->result(), name + ": " + member->text());
      return nullptr;
    }
    return member;
  }

  // The central directory as read beside libzip, once a request; nothing when it cannot be
  // read or is not the one that libzip reads.
  const Directory* ReadDirectoryOnce(zip_t* archive) {
    if (!directoryRead_) {
      directoryRead_ = true;
      directory_ = ReadDirectory(file_.get(), [archive](const Directory& directory) {
        return MatchesLibzip(archive, directory);
      });
    }
    return directory_ ? &*directory_ : nullptr;
  }

  int Fail(int result, const std::string& text) {
    Message(UNZ_MSG_ERROR, text);
    return result;
  }

  void Message(int kind, const std::string& text) const {
    if (r_.onMessage) {
      r_.onMessage(r_.context, kind, text.c_str());
    }
  }

  // False when the caller asks to stop.
  bool Data(const char* data, size_t size) const {
    return !r_.onData || r_.onData(r_.context, data, size) == 0;
  }

  void Pump() const {
    if (r_.onPump) {
      r_.onPump(r_.context);
    }
  }

  const UnzExecRequest& r_;
  fs::path base_;
  win::FileHandle file_;  // the archive's file, beside libzip's descriptor
  bool directoryRead_ = false;
  std::optional<Directory> directory_;
};

}  // namespace
}  // namespace unzdll

extern "C" {

int GetUnzDllVersion(void) {
  return UNZDLL_VERSION;
}

int UnzDllExec(const UnzExecRequest* request) {
  if (!request) {
    return UNZ_E_ARGS;
  }
  // Nothing may unwind into a caller that speaks C.
  try {
    return unzdll::Request(*request).Run();
  } catch (...) {
    return UNZ_E_INTERNAL;
  }
}
}
