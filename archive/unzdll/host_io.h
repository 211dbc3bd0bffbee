// What the library asks of the system beside libzip and the layer's new files: the paths that
// its interface names, and its own reads of the archive's file. One implementation a system:
// host_io.cpp (POSIX) and host_io_win32.cpp (Windows).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/host_file.h"

namespace unzdll {

// The host path that the interface's text names (unzdll_api.h), and a host path as that text:
// the bytes themselves on POSIX, UTF-8 for Windows' UTF-16 names (a byte that is not UTF-8
// becomes U+FFFD there).
std::filesystem::path HostPath(std::string_view text);
std::string PathText(const std::filesystem::path& path);

// Another descriptor of the open file, for reads beside libzip's; none when it cannot be had.
win::FileHandle ReopenForReading(const win::FileHandle& file);

// The size of the open file.
std::optional<std::uint64_t> FileSize(int fd);

// Reads exactly `size` bytes at `offset`; false on an error or when the file ends first.
bool ReadAt(int fd, std::uint64_t offset, void* buffer, std::size_t size);

}  // namespace unzdll
