// The installer that a vendor would pick instead of ours: the same product as an NSIS
// installer (Debian's makensis, zlib, the 64-bit stub), run silently under Debian's Wine in a
// prefix of its own, as a black box.
#pragma once

#include <filesystem>

#include "bench/child_run.h"

namespace bench {

// Whether makensis, wine and wineserver are on the PATH.
bool NsisAvailable();

// An installer of the files of `product` into "C:\Program Files\Halvenor Player II", its
// script written in `work`.
void MakeNsisInstaller(const std::filesystem::path& product, const std::filesystem::path& work,
                       const std::filesystem::path& installer);

// A prefix booted once by wineboot, with its server kept running between installations, so
// that each measures the installer and Wine's start of a program, not the boot: a user's
// prefix, which Wine has booted long before.
class BootedPrefix {
 public:
  explicit BootedPrefix(const std::filesystem::path& folder);
  ~BootedPrefix();
  BootedPrefix(const BootedPrefix&) = delete;
  BootedPrefix& operator=(const BootedPrefix&) = delete;

  const std::filesystem::path& folder() const { return folder_; }

  // Runs the NSIS `installer` silently, timed from the start of `wine` to its end: "seconds",
  // "cpu_seconds", "peak_kib" and "back05_bytes", the size of the installed back05.avi. The
  // installed folder is removed afterwards.
  Figures InstallNsis(const std::filesystem::path& installer);

  // Runs `argv` (a program of Wine's or of the host) timed, with this prefix as WINEPREFIX.
  Figures Run(const std::vector<std::string>& argv);

 private:
  std::filesystem::path folder_;
};

}  // namespace bench
