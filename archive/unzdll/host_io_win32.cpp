// The library's host on Windows: UTF-8 text for UTF-16 names, and the archive's file read with
// a handle of its own (ReOpenFile: its own position, so that libzip's reads and these never
// meet) at explicit offsets.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <climits>

#include "archive/unzdll/host_io.h"
#include "platform/host_errno_win32.h"

namespace unzdll {

namespace {

// The descriptor keeps owning the handle returned here.
HANDLE HandleOf(int fd) {
  return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

}  // namespace

std::filesystem::path HostPath(std::string_view text) {
  // The conversion calls treat a zero length as failure, so empty text gives an empty path
  // directly; their lengths are ints.
  if (text.empty() || text.size() > INT_MAX) {
    return {};
  }
  const int size = static_cast<int>(text.size());
  // The first call measures the UTF-16 length, and the second fills the buffer.
  std::wstring wide(
      static_cast<std::size_t>(MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0)),
      L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), static_cast<int>(wide.size()));
  return std::filesystem::path(std::move(wide));
}

std::string PathText(const std::filesystem::path& path) {
  const std::wstring& wide = path.native();
  // One UTF-16 unit becomes at most three UTF-8 bytes, so this bound keeps the output's length
  // within an int.
  if (wide.empty() || wide.size() > INT_MAX / 4) {
    return {};
  }
  const int size = static_cast<int>(wide.size());
  std::string text(static_cast<std::size_t>(WideCharToMultiByte(CP_UTF8, 0, wide.data(), size,
                                                                nullptr, 0, nullptr, nullptr)),
                   '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, text.data(), static_cast<int>(text.size()),
                      nullptr, nullptr);
  return text;
}

win::FileHandle ReopenForReading(const win::FileHandle& file) {
  HANDLE handle = ReOpenFile(HandleOf(file.get()), GENERIC_READ,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0);
  if (handle == INVALID_HANDLE_VALUE) {
    win::detail::FailWithLastError();
    return {};
  }
  // On success the descriptor owns the handle; on failure the handle is closed here so that it
  // does not leak.
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(handle);
    return {};
  }
  return win::FileHandle(fd);
}

std::optional<std::uint64_t> FileSize(int fd) {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(HandleOf(fd), &size) || size.QuadPart < 0) {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(size.QuadPart);
}

bool ReadAt(int fd, std::uint64_t offset, void* buffer, std::size_t size) {
  auto* bytes = static_cast<std::uint8_t*>(buffer);
  while (size > 0) {
    OVERLAPPED at{};
    // The 64-bit offset is split into its low and high halves, and ReadFile reads at that
    // position.
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    // ReadFile takes a DWORD length, so at most 1 GiB goes to each call, and the loop takes the
    // rest.
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    DWORD n = 0;
    // Zero bytes read means the file ended before size bytes came.
    if (!ReadFile(HandleOf(fd), bytes, wanted, &n, &at) || n == 0) {
      return false;
    }
    bytes += n;
    size -= n;
    offset += n;
  }
  return true;
}

}  // namespace unzdll
