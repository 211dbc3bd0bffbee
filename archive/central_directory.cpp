#include "archive/central_directory.h"

#include <zip.h>

#include <memory>

#include "platform/host_file.h"

namespace zipdir {

namespace {
struct ArchiveCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
}  // namespace

bool ReadCentralDirectory(const std::filesystem::path& path, std::vector<Entry>& entries) {
  entries.clear();
  // Only a regular file: a pipe or device in its place would block the reader or never end.
  win::FileHandle file = win::OpenRegularFile(path);
  if (!file) {
    return false;
  }
  int error = 0;
  std::unique_ptr<zip_t, ArchiveCloser> archive(zip_fdopen(file.get(), 0, &error));
  if (!archive) {
    return false;
  }
  file.Release();  // the archive owns the descriptor now
  zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t stat;
    if (zip_stat_index(archive.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS, &stat) != 0 ||
        !stat.name) {
      entries.clear();
      return false;
    }
    Entry entry;
    entry.name = stat.name;
    entry.size = stat.size;
    entry.compressedSize = stat.comp_size;
    entry.encrypted =
        (stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE;
    entries.push_back(std::move(entry));
  }
  return true;
}

}  // namespace zipdir
