// A strict reader of Shell Link Binary Files for the tests: it checks every size and offset
// that a saved link carries and hands back what a shell would read from it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace testenv {

struct LnkFile {
  std::uint32_t linkFlags = 0;
  std::uint32_t fileAttributes = 0;
  std::uint32_t fileSize = 0;
  std::int32_t iconIndex = 0;
  std::uint32_t showCommand = 0;
  // From the link info, when present.
  std::uint32_t driveType = 0;
  std::string localBasePath;         // system code page bytes
  std::string localBasePathUnicode;  // UTF-16 in the file, given back in the system code page
  // Counted strings, given back in the system code page; absent when the flag is clear.
  std::optional<std::string> name;
  std::optional<std::string> relativePath;
  std::optional<std::string> workingDir;
  std::optional<std::string> arguments;
  std::optional<std::string> iconLocation;
};

// The link's contents, or nothing with the first fault found in *error.
std::optional<LnkFile> ReadLnk(const std::filesystem::path& path, std::string* error = nullptr);

}  // namespace testenv
