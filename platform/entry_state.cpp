#include "platform/entry_state.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace fs = std::filesystem;

namespace win {

namespace {

EntryState FactsOf(const struct stat& info) {
  EntryState facts;
  facts.kind = S_ISREG(info.st_mode)   ? host::EntryKind::File
               : S_ISDIR(info.st_mode) ? host::EntryKind::Folder
               : S_ISLNK(info.st_mode) ? host::EntryKind::Link
                                       : host::EntryKind::Other;
  facts.readOnly = (info.st_mode & S_IWUSR) == 0;
  facts.size = static_cast<std::uintmax_t>(info.st_size);
  facts.mtime =
      static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
  facts.atime =
      static_cast<std::int64_t>(info.st_atim.tv_sec) * 1'000'000'000 + info.st_atim.tv_nsec;
  facts.permissions = static_cast<std::uint32_t>(info.st_mode & 07777);
  facts.device = static_cast<std::uint64_t>(info.st_dev);
  facts.object = static_cast<std::uint64_t>(info.st_ino);
  return facts;
}

}  // namespace

std::optional<EntryState> LookAt(const fs::path& host, LinkRule links) {
  struct stat info {};
  const int result =
      links == LinkRule::Follow ? ::stat(host.c_str(), &info) : ::lstat(host.c_str(), &info);
  if (result != 0) {
    return std::nullopt;
  }
  return FactsOf(info);
}

std::optional<EntryState> LookAtOpen(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    return std::nullopt;
  }
  return FactsOf(info);
}

bool SameObject(const fs::path& a, const fs::path& b) {
  const auto first = LookAt(a);
  const auto second = first ? LookAt(b) : std::nullopt;
  return second && first->SameObject(*second);
}

FileHandle OpenForWriting(const fs::path& host) {
  // Without waiting: a name that is a pipe is refused, not waited on. Emptied only once it is
  // known for a regular file.
  FileHandle file(
      ::open(host.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666));
  if (!file) {
    return {};
  }
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) {
    return {};
  }
  if (!S_ISREG(info.st_mode)) {
    errno = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    return {};
  }
  if (::fcntl(file.get(), F_SETFL, O_WRONLY) != 0 || ::ftruncate(file.get(), 0) != 0) {
    return {};
  }
  return file;
}

bool FlushWithDates(int fd) {
  return ::fsync(fd) == 0;
}

bool TakeDatesAndMode(const EntryState& source, int to) {
  const auto time = [](std::int64_t nanoseconds) {
    return timespec{static_cast<time_t>(nanoseconds / 1'000'000'000),
                    static_cast<long>(nanoseconds % 1'000'000'000)};
  };
  const timespec times[2] = {time(source.atime), time(source.mtime)};
  const bool mode = ::fchmod(to, static_cast<mode_t>(source.permissions)) == 0;
  return ::futimens(to, times) == 0 && mode;
}

}  // namespace win
