// The distribution folder's binaries as the dynamic loader sees them: what each one asks for and
// where it is found, read with readelf and ldd, and the libraries that the user's desktop has.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace disttest {

// The distribution folder that the build lays out.
std::filesystem::path Distribution();

// Whether the desktop is taken to have the library of this name (cmake/DesktopLibraries.cmake).
bool IsDesktopLibrary(const std::string& soname);

// setup.exe, UnzDll.dll, the wizard's module, and every file of runtime/lib and
// runtime/plugins/<type>/.
std::vector<std::filesystem::path> DistributionBinaries(const std::filesystem::path& dist);
// The wizard's module in runtime/lib, which setup.exe loads only to show the wizard; and the
// libraries beside it.
std::filesystem::path WizardModule(const std::filesystem::path& dist);
std::vector<std::filesystem::path> BundledLibraries(const std::filesystem::path& dist);
std::vector<std::filesystem::path> BundledPlugins(const std::filesystem::path& dist);

struct Dynamic {
  std::string soname;
  std::vector<std::string> needed;
  std::string runPath;  // DT_RUNPATH, or DT_RPATH as "RPATH:<path>"
};
// Throws std::runtime_error when readelf cannot read the file.
Dynamic ReadDynamic(const std::filesystem::path& file);

// Where the loader, run without LD_LIBRARY_PATH, finds each library that the file needs,
// directly or not: name -> real path, or "" when it finds none.
std::map<std::string, std::string> Resolve(const std::filesystem::path& file);

// Whether `path` lies in `folder` (both taken as real paths).
bool IsWithin(const std::filesystem::path& path, const std::filesystem::path& folder);

}  // namespace disttest
