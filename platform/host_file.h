// Replacing a host file's contents in one step: readers and failures see either the old file
// whole or the new one, never a part. Profile files and shell links are written this way.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <string_view>

namespace win {

// Writes the bytes under a temporary name beside the target and renames it over the target.
// With `like`, the new file takes that file's mode, owner and extended attributes (the
// hidden, system and archive bits live there). False, and nothing changed, on any failure.
bool ReplaceFileContents(const std::filesystem::path& target, std::string_view bytes,
                         const struct stat* like = nullptr);

}  // namespace win
