// The archive component's listing: the central directory read with libzip from a file, as
// TZipBuilder::List reads the install archive, then each name as the component and the
// extraction library take it (into the system code page; matched as a request name; made a
// target below the base folder). The input is written to an in-memory file for each run.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "archive/central_directory.h"
#include "archive/unzdll/member_names.h"
#include "platform/codepage.h"

namespace {

void Fail(const char* what, const std::string& name) {
  std::fprintf(stderr, "listing: %s: \"%s\"\n", what, name.c_str());
  std::abort();
}

// One anonymous file for the whole run, reached by a path as zip_open needs; it goes with
// the process, so nothing is left behind even after a crash.
class MemoryFile {
 public:
  MemoryFile() : fd_(memfd_create("qzr-fuzz-archive", 0)) {
    if (fd_ < 0) {
      std::perror("memfd_create");
      std::abort();
    }
    path_ = "/proc/self/fd/" + std::to_string(fd_);
  }
  ~MemoryFile() { close(fd_); }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  const std::string& Hold(const std::uint8_t* data, std::size_t size) {
    if (ftruncate(fd_, 0) != 0) {
      std::perror("ftruncate");
      std::abort();
    }
    std::size_t done = 0;
    while (done < size) {
      const ssize_t n = pwrite(fd_, data + done, size - done, static_cast<off_t>(done));
      if (n <= 0) {
        std::perror("pwrite");
        std::abort();
      }
      done += static_cast<std::size_t>(n);
    }
    return path_;
  }

 private:
  int fd_;
  std::string path_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static MemoryFile file;
  std::vector<zipdir::Entry> entries;
  const bool listed = zipdir::ReadCentralDirectory(file.Hold(data, size), entries);
  if (!listed && !entries.empty()) {
    Fail("a failed listing left entries", entries.front().name);
  }
  for (const zipdir::Entry& entry : entries) {
    const std::string ansi = win::Utf8ToAnsi(entry.name);
    if (ansi.size() > entry.name.size()) {
      Fail("the code-page name is longer than the UTF-8 name", entry.name);
    }
    if (!unzdll::MatchesMemberPattern(entry.name, entry.name)) {
      Fail("a stored name does not match itself as a request name", entry.name);
    }
    for (const bool keepFolders : {false, true}) {
      if (auto target = unzdll::TargetForMember(entry.name, keepFolders)) {
        if (target->fileName.empty() ||
            target->fileName.find_first_of("/\\") != std::string::npos) {
          Fail("a target file name is not one component", entry.name);
        }
      }
    }
  }
  return 0;
}
