// The host file primitives that every writer and reader of the program goes through.
//
// Windows folders hold plain files; a Wine prefix on Linux can also hold symbolic and hard
// links, named pipes and devices. So a file is only ever written as a new file, created
// exclusively beside its name and renamed over it (a link there is replaced, never followed,
// and a hard link's other names keep their bytes), and a file is only read when it is a
// regular file, opened without blocking on a pipe or device.
#pragma once

#include <unistd.h>

#include <cerrno>

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace win {

// An owned file descriptor.
class FileHandle {
 public:
  FileHandle() = default;
  explicit FileHandle(int fd) : fd_(fd) {}
  ~FileHandle() { Close(); }
  FileHandle(FileHandle&& other) noexcept : fd_(other.Release()) {}
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int Release();
  // False when closing reports an error (a delayed write failure among them).
  bool Close();

 private:
  int fd_ = -1;
};

// Writes the whole buffer through short and interrupted writes. Inline, so that UnzDll.dll
// builds it into its own binary without the rest of the layer.
inline bool WriteAll(int fd, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, bytes, size);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

enum class LinkRule { Follow, DoNotFollow };

// Opens a regular file for reading. A pipe, device, socket or folder is never opened in a way
// that could block, and gives an invalid handle, as does a link at the last component when
// the rule says not to follow it.
FileHandle OpenRegularFile(const std::filesystem::path& host, LinkRule links = LinkRule::Follow);

enum class ReadResult { Read, Missing, NotRegular, TooLarge, Failed };
// Reads a regular file whole when it holds at most `limit` bytes.
ReadResult ReadRegularFile(const std::filesystem::path& host, std::size_t limit, std::string& text,
                           LinkRule links = LinkRule::Follow);

// Renames a file to a name that nothing stands at, not even a link that leads nowhere; false
// with EEXIST in errno when the name is taken. Where the file system cannot promise that in
// one step, a hard link refuses a taken name as well.
bool RenameFileNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);

// Whether committing a new file may replace what stands at its name.
enum class Replace { Existing, Never };

// What becomes of an entry that a job replaces or deletes, once the job has succeeded.
enum class Disposal {
  Delete,  // it is gone, as the job asked
  Trash,   // to the desktop trash, or kept as "<name>.bak" where no trash can take it
};

// What becomes of an entry that a new file replaces, or that a job deletes, when the writer does
// not say: the running job decides by the entry (an installation lets a file that the product
// placed itself go, and sends a file of the user's to the trash). Delete while no rule is set.
using DisposalRule = std::function<Disposal(const std::filesystem::path& entry)>;
Disposal DisposalFor(const std::filesystem::path& entry);
// Sets the rule for its lifetime and restores the previous one.
class ScopedDisposalRule {
 public:
  explicit ScopedDisposalRule(DisposalRule rule);
  ~ScopedDisposalRule();
  ScopedDisposalRule(const ScopedDisposalRule&) = delete;
  ScopedDisposalRule& operator=(const ScopedDisposalRule&) = delete;

 private:
  DisposalRule previous_;
};

// A file being written under a temporary name beside its target. Commit renames it over the
// target, whatever entry stands there but a folder; until then, and when the object goes
// without a commit, the target is untouched and the temporary file is removed.
class NewFile {
 public:
  // `mode` is given to the new file less the umask; check ok() afterwards (errno tells why).
  explicit NewFile(const std::filesystem::path& target, mode_t mode = 0666);
  // A new file in `folder` whose name is only given to Commit: an extraction learns the
  // name, and whether it may replace, while the file is written or only at its end.
  struct InFolder {
    std::filesystem::path folder;
  };
  explicit NewFile(const InFolder& where, mode_t mode = 0666);
  ~NewFile();
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  // The temporary file was made (and stays until Commit or the end of the object).
  bool ok() const { return !temp_.empty(); }
  // The descriptor, open for reading and writing until Close.
  int fd() const { return file_.get(); }
  const std::filesystem::path& target() const { return target_; }
  // Where the file is being written; a file that is never committed is read from there.
  const std::filesystem::path& temporaryPath() const { return temp_; }

  // Writes the whole buffer.
  bool Write(const void* data, std::size_t size);
  // Takes the mode, owner and extended attributes of an existing file (its hidden, system and
  // archive bits live there), as an edit in place would keep them.
  bool TakeAttributesOf(const std::filesystem::path& file, const struct stat& info);
  // Dates the file (its last access becomes now).
  bool SetModificationTime(time_t mtime);
  // Closes the descriptor before the commit, so that a write failure that the file system
  // reports only then (a full disk on NFS) fails the file rather than placing it short.
  bool Close();

  // Renames the file over the target given at construction; what it replaces goes as the
  // running job's rule says (DisposalFor). The descriptor stays open for reading back unless
  // closed.
  bool Commit();
  // Renames the file to `target`. With Replace::Never any entry of that name, a link that leads
  // nowhere included, stays as it is and the commit fails with EEXIST in errno. What it
  // replaces goes as `disposal` says (at once, or when the job that runs has succeeded).
  bool Commit(const std::filesystem::path& target, Replace rule = Replace::Existing,
              Disposal disposal = Disposal::Delete);

 private:
  void Create(const std::filesystem::path& folder, mode_t mode);

  // Hands the written file to the job's FinishNewFile, once.
  void Finish();

  std::filesystem::path target_;
  std::filesystem::path temp_;
  FileHandle file_;
  bool flushed_ = false;
  bool committed_ = false;
};

namespace detail {

// Where new files meet the job's journal (journal.h). The program's layer records each step
// (new_file_journal.cpp); the extraction library writes only into the working folder, which
// keeps no journal, and builds direct ones (archive/unzdll/new_file_direct.cpp).
// Before a temporary file is made: false (errno set) when it is not to be.
bool BeforeNewFile(const std::filesystem::path& temp);
// The temporary name was someone else's: no file was made.
void NewFileNotMade(const std::filesystem::path& temp);
// Before bytes are written into a new file: false (errno set) when they are not to be.
bool BeforeNewFileWrite();
// Once a new file is written, before it is closed or takes its name: a job's file goes on the
// disk first, so that no power cut leaves its name on an empty file.
void FinishNewFile(int fd, const std::filesystem::path& temp);
// Removes a temporary file that was not committed.
void RemoveNewFile(const std::filesystem::path& temp);
// Renames the finished temporary file to its target, as NewFile::Commit describes.
bool PlaceNewFile(const std::filesystem::path& temp, const std::filesystem::path& target,
                  Replace rule, Disposal disposal);

}  // namespace detail

// Writes the bytes as a new file and renames it over the target, flushed to disk first, so
// that readers and failures see either the old file whole or the new one. With `like`, the
// new file keeps that file's mode, owner and extended attributes. False, and the target as it
// was, on any failure.
bool ReplaceFileContents(const std::filesystem::path& target, std::string_view bytes,
                         const struct stat* like = nullptr);

}  // namespace win
