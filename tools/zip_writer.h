// Writing the install archive with libzip: members stored as they are (payloads are
// enciphered and do not compress), each encrypted under the archive password.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace mkdist {

enum class ZipEncryption { Aes256, Traditional };

struct ZipMember {
  std::string name;            // name inside the archive
  std::filesystem::path file;  // streamed from here when the archive is written
};

// Writes the archive at out (replacing it); throws BuildError.
void WriteZip(const std::filesystem::path& out, const std::vector<ZipMember>& members,
              const std::string& password, ZipEncryption encryption);

}  // namespace mkdist
