// Reading an archive's central directory with libzip. Kept apart from the component because
// libzip's C names live in the global scope, beside the component's namespace of the same name.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace zipdir {

struct Entry {
  std::string name;  // UTF-8
  std::uint64_t size = 0;
  std::uint64_t compressedSize = 0;
  bool encrypted = false;
};

// False when the file cannot be opened or is not a ZIP archive with a readable directory.
bool ReadCentralDirectory(const std::filesystem::path& archive, std::vector<Entry>& entries);

}  // namespace zipdir
