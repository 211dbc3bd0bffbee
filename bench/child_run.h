// Measurements in child processes of their own: each starts from a fresh process, so its peak
// resident size is its own and no state (page of the form, prefix, library) carries over.
// A child prints "name value" lines; the parent reads them back by name.
#pragma once

#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "kit/temp_folder.h"

namespace bench {

using Figures = std::map<std::string, double>;

// A measurement that failed; the benchmark stops with its text.
struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Runs this program again with `arguments` and returns the figures it printed. Throws Failure
// when the child fails or prints no figures.
Figures RunSelf(const std::vector<std::string>& arguments);

// Runs a program (no shell), its output discarded; the figures are its wall-clock "seconds",
// its processor time "cpu_seconds" and its "peak_kib". Throws Failure when it fails.
Figures RunTimed(const std::vector<std::string>& argv);

// Wall-clock and processor time (user and system, this process) since construction: a machine
// shared with other work stretches the one and hardly the other.
class Stopwatch {
 public:
  Stopwatch();
  double Seconds() const;
  double CpuSeconds() const;

 private:
  double wall_;
  double cpu_;
};

// Prints one figure for the parent to read.
void Report(const std::string& name, double value);

// This process's peak resident size so far, in KiB.
long PeakKiB();

// The best of several figures sets: the least of each time ("seconds" or a name ending in
// "_seconds"), the greatest of every other figure.
Figures Best(const std::vector<Figures>& rounds);

// A fresh folder under the system's temporary folder, removed with its contents: the kit's.
using WorkFolder = kit::TempFolder;

}  // namespace bench
