#include "tests/dist/runtime_files.h"

#include <algorithm>
#include <sstream>
#include <stdexcept>

#include "kit/run.h"

namespace fs = std::filesystem;

namespace disttest {

namespace {

std::vector<fs::path> FilesIn(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The text between the first '[' and the last ']' of a readelf line.
std::string Bracketed(const std::string& line) {
  const auto open = line.find('[');
  const auto close = line.rfind(']');
  return open == std::string::npos || close == std::string::npos || close < open
             ? std::string()
             : line.substr(open + 1, close - open - 1);
}

}  // namespace

fs::path Distribution() {
  return QZR_DIST_DIR;
}

bool IsDesktopLibrary(const std::string& soname) {
  std::istringstream list(QZR_DESKTOP_LIBRARIES);
  std::string name;
  while (std::getline(list, name, ',')) {
    if (name == soname) {
      return true;
    }
  }
  return false;
}

fs::path WizardModule(const fs::path& dist) {
  return dist / "runtime" / "lib" / "libqzrwizard.so";
}

std::vector<fs::path> BundledLibraries(const fs::path& dist) {
  std::vector<fs::path> libraries = FilesIn(dist / "runtime" / "lib");
  std::erase(libraries, WizardModule(dist));
  return libraries;
}

std::vector<fs::path> BundledPlugins(const fs::path& dist) {
  std::vector<fs::path> plugins;
  for (const fs::path& type : FilesIn(dist / "runtime" / "plugins")) {
    for (const fs::path& plugin : FilesIn(type)) {
      plugins.push_back(plugin);
    }
  }
  return plugins;
}

std::vector<fs::path> DistributionBinaries(const fs::path& dist) {
  std::vector<fs::path> files = {dist / "setup.exe", dist / "UnzDll.dll", WizardModule(dist)};
  for (const auto& found : {BundledLibraries(dist), BundledPlugins(dist)}) {
    files.insert(files.end(), found.begin(), found.end());
  }
  return files;
}

Dynamic ReadDynamic(const fs::path& file) {
  std::string output;
  if (kit::Run({"readelf", "--dynamic", "--wide", file.string()}, &output) != 0) {
    throw std::runtime_error("readelf cannot read " + file.string() + ":\n" + output);
  }
  Dynamic dynamic;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.find("(NEEDED)") != std::string::npos) {
      dynamic.needed.push_back(Bracketed(line));
    } else if (line.find("(SONAME)") != std::string::npos) {
      dynamic.soname = Bracketed(line);
    } else if (line.find("(RUNPATH)") != std::string::npos) {
      dynamic.runPath = Bracketed(line);
    } else if (line.find("(RPATH)") != std::string::npos) {
      dynamic.runPath = "RPATH:" + Bracketed(line);
    }
  }
  return dynamic;
}

std::map<std::string, std::string> Resolve(const fs::path& file) {
  std::string output;
  if (kit::Run({"env", "-u", "LD_LIBRARY_PATH", "-u", "LD_PRELOAD", "ldd", file.string()},
               &output) != 0) {
    throw std::runtime_error("ldd cannot list " + file.string() + ":\n" + output);
  }
  std::map<std::string, std::string> found;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    // "\tname => path (address)", "\tname => not found", or "\t/path/of/the/loader (address)"
    std::istringstream words(line);
    std::string name, arrow, path;
    words >> name >> arrow >> path;
    if (arrow == "=>") {
      std::error_code ec;
      const fs::path real = path == "not" ? fs::path() : fs::canonical(path, ec);
      found[name] = ec ? std::string() : real.string();
    } else if (!name.empty() && name[0] == '/') {
      std::error_code ec;
      const fs::path real = fs::canonical(name, ec);
      found[fs::path(name).filename().string()] = ec ? std::string() : real.string();
    }
  }
  return found;
}

bool IsWithin(const fs::path& path, const fs::path& folder) {
  std::error_code ec;
  const fs::path real = fs::weakly_canonical(path, ec);
  const fs::path base = fs::weakly_canonical(folder, ec);
  return !ec &&
         std::mismatch(base.begin(), base.end(), real.begin(), real.end()).first == base.end();
}

}  // namespace disttest
