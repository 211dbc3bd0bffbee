/*
 * Builds an NSIS installer of a product folder and runs installers in one Wine prefix that is
 * booted once and kept alive. NsisAvailable tells whether the needed programs are on PATH, and
 * MakeNsisInstaller writes a script and compiles it with makensis. BootedPrefix boots its folder
 * and starts a lingering server in its constructor, and stops that server in its destructor. Its
 * Run sets Wine's variables for each single command it times.
 */
#include "bench/nsis_run.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace bench {

namespace {

// Tries each PATH folder in turn. An empty segment, as after a trailing colon or with no PATH at
// all, yields the bare name, so "/usr/bin:" tries /usr/bin/makensis and then makensis in the
// working folder.
bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "";
  std::size_t start = 0;
  while (start <= folders.size()) {
    const std::size_t end = std::min(folders.find(':', start), folders.size());
    const fs::path candidate = fs::path(folders.substr(start, end - start)) / program;
    if (::access(candidate.c_str(), X_OK) == 0) {
      return true;
    }
    start = end + 1;
  }
  return false;
}

const fs::path kInstalled = fs::path("drive_c") / "Program Files" / "Halvenor Player II";

}  // namespace

bool NsisAvailable() {
  return OnPath("makensis") && OnPath("wine") && OnPath("wineserver");
}

void MakeNsisInstaller(const fs::path& product, const fs::path& work, const fs::path& installer) {
  const fs::path script = work / "product.nsi";
  {
    std::ofstream out(script);
    out << "Target amd64-unicode\n"
           "Name \"Halvenor Player II\"\n"
        << "OutFile \"" << installer.string() << "\"\n"
        << "InstallDir \"$PROGRAMFILES64\\Halvenor Player II\"\n"
           "SetCompressor zlib\n"
           "RequestExecutionLevel user\n"
           "Section\n"
           "  SetOutPath \"$INSTDIR\"\n"
        << "  File /r \"" << (product / "*").string() << "\"\n"
        << "SectionEnd\n";
    // Checked after every insertion, so any failed write throws here. The block closes the file
    // before makensis reads it.
    if (!out) {
      throw Failure("cannot write " + script.string());
    }
  }
  RunTimed({"makensis", "-V1", script.string()});
}

BootedPrefix::BootedPrefix(const fs::path& folder) : folder_(folder) {
  Run({"wineboot", "-i"});
  // Waits until the boot's server has exited, so the boot is finished before anything is timed.
  Run({"wineserver", "-w"});
  // Kept running until the destructor ends it, or a minute after the last program.
  Run({"wineserver", "-p60"});
}

BootedPrefix::~BootedPrefix() {
  try {
    // A failure is swallowed, because an exception leaving a destructor would end the program.
    Run({"wineserver", "-k"});
  } catch (const Failure&) {
    // Its server ends by itself a minute after the last program.
  }
}

Figures BootedPrefix::InstallNsis(const fs::path& installer) {
  Figures figures =
      Run({"wine", installer.string(), "/S", "/D=C:\\Program Files\\Halvenor Player II"});
  std::error_code ec;
  const auto installed = fs::file_size(folder_ / kInstalled / "back05.avi", ec);
  // A missing file is recorded as -1 instead of throwing. The folder is then removed with errors
  // ignored, so the next installation starts with it gone.
  figures["back05_bytes"] = ec ? -1.0 : static_cast<double>(installed);
  fs::remove_all(folder_ / kInstalled, ec);
  return figures;
}

Figures BootedPrefix::Run(const std::vector<std::string>& argv) {
  // Only for this run: other programs measured have prefixes of their own.
  const std::vector<std::pair<std::string, std::string>> environment{
      {"WINEPREFIX", folder_.string()},
      {"WINEDEBUG", "-all"},
      // Neither .NET nor the HTML engine is needed, and Wine would offer to fetch them.
      {"WINEDLLOVERRIDES", "mscoree,mshtml="},
  };
  // Set for the whole process, so they are removed on both the normal and the exceptional path.
  // Later commands do not inherit this prefix.
  for (const auto& [name, value] : environment) {
    ::setenv(name.c_str(), value.c_str(), 1);
  }
  try {
    Figures figures = RunTimed(argv);
    for (const auto& [name, value] : environment) {
      ::unsetenv(name.c_str());
    }
    return figures;
  } catch (...) {
    for (const auto& [name, value] : environment) {
      ::unsetenv(name.c_str());
    }
    throw;
  }
}

}  // namespace bench
