// Shell links: the shell-link object behind CLSID_ShellLink and the Shell Link Binary File
// that its IPersistFile::Save writes.
//
// Files are laid out as Windows writes them (header, link info with the local base path in
// both the ANSI code page and UTF-16, counted UTF-16 strings, terminal block), but without a
// target ID list: Wine, Windows and lnkinfo all resolve the target from the link info. The
// file is written beside its final name and renamed into place, so a failed save leaves none.
#pragma once

#include <cstdint>
#include <string>

#include "platform/com.h"

namespace win {

// What a saved link carries. Strings are in the system code page.
struct ShellLinkData {
  std::string path;
  std::string description;
  std::string arguments;
  std::string workingDirectory;
  std::string iconLocation;
  int iconIndex = 0;
  // The target's attributes, size and times (FILETIME ticks) when it existed at SetPath.
  DWORD fileAttributes = 0;
  std::uint32_t fileSize = 0;
  std::uint64_t creationTime = 0;
  std::uint64_t accessTime = 0;
  std::uint64_t writeTime = 0;
};

// The bytes of a Shell Link Binary File for the data.
std::string BuildShellLinkFile(const ShellLinkData& link);

// The class factory that CoCreateInstance uses for CLSID_ShellLink.
HRESULT CreateShellLink(const IID& iid, void** object);

}  // namespace win
