// The host primitives of host_file_win32.cpp that the layer's other Windows files share.
#pragma once

#include <filesystem>

#include "platform/host_file.h"

namespace win::detail {

// A descriptor of the C runtime that owns the Win32 handle (a HANDLE, as void*), opened with
// the runtime's `flags`; none, with errno, when the handle is invalid or no descriptor can be
// had for it.
FileHandle AdoptHandle(void* handle, int flags);

// Where a name's handle leads elsewhere than the name. Windows shows a symbolic link as a
// reparse point of its own; Wine shows a Unix symbolic link to a file as the file itself, and
// its renames and deletions through such a name act on the file that the link leads to, outside
// the folder. Either way the entry is a link, and it is never renamed or deleted through that
// name: whether `entry`, opened as itself, is another object's name (its final path is not the
// one that its folder's final path and its own name make).
bool LeadsElsewhere(const std::filesystem::path& entry);

}  // namespace win::detail
