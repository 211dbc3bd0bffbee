#include "platform/wine_registry.h"

#include <chrono>
#include <cstdlib>

#include "platform/child_process.h"
#include "platform/codepage.h"
#include "platform/journal.h"
#include "platform/paths.h"
#include "platform/prefix.h"

namespace fs = std::filesystem;

namespace win {

namespace {

// A first boot makes the whole Windows folder and registry: a minute or two on a slow disk.
constexpr std::chrono::seconds kBootDeadline{300};

bool InPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "";
  for (std::size_t start = 0; start <= folders.size();) {
    const std::size_t end = std::min(folders.find(':', start), folders.size());
    const std::string folder = folders.substr(start, end - start);
    std::error_code ec;
    if (!folder.empty() && fs::is_regular_file(fs::path(folder) / program, ec)) {
      return true;
    }
    start = end + 1;
  }
  return false;
}

ChildRun RunReg(std::vector<std::string> arguments, std::string& why) {
  std::vector<std::string> argv = {"env", "WINEPREFIX=" + Prefix().string(), "WINEDEBUG=-all",
                                   "wine", "reg"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  // The job's own calls end with it; the undo's calls put things back, and run to their end.
  const Journal* journal = ActiveJournal();
  const OnStop onStop = journal && !journal->Ended() ? OnStop::End : OnStop::Wait;
  ChildRun run = RunWithDeadline(argv, kWineDeadline, false, onStop);
  if (run.result != ChildResult::Succeeded) {
    why = Describe({"wine reg " + arguments.front()}, run);
  }
  return run;
}

bool Succeeded(const ChildRun& run) {
  return run.result == ChildResult::Succeeded;
}

}  // namespace

std::string WineRegistryMissing() {
  if (!InPath("wine")) {
    return "Wine is not installed";
  }
  std::error_code ec;
  if (!fs::is_regular_file(Prefix() / "system.reg", ec)) {
    return "the prefix has no registry: Wine has not started in it yet";
  }
  return "";
}

Boot BootPrefix(std::string& what) {
  std::error_code ec;
  const fs::path& prefix = Prefix();
  if (fs::is_regular_file(prefix / "system.reg", ec)) {
    return Boot::NotNeeded;
  }
  if (!InPath("wineboot") || !InPath("wineserver")) {
    what = "Wine is not installed: the prefix " + prefix.string() + " was not booted";
    return Boot::NoWine;
  }
  const std::vector<std::string> environment = {
      "env", "WINEPREFIX=" + prefix.string(), "WINEDEBUG=-all", "WINEDLLOVERRIDES=mscoree,mshtml="};
  std::vector<std::string> boot = environment;
  boot.insert(boot.end(), {"wineboot", "--init"});
  const auto started = std::chrono::steady_clock::now();
  const ChildRun run = RunWithDeadline(boot, kBootDeadline);
  // The registry reaches the disk when the server ends.
  std::vector<std::string> wait = environment;
  wait.insert(wait.end(), {"wineserver", "-w"});
  RunWithDeadline(wait, kWineDeadline);
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started)
          .count();
  if (run.result != ChildResult::Succeeded || !fs::is_regular_file(prefix / "system.reg", ec)) {
    what = "Wine could not boot the prefix " + prefix.string() + ": " +
           Describe({"wineboot --init"}, run);
    return Boot::Failed;
  }
  what = "Wine booted the prefix " + prefix.string() + " in " + std::to_string(seconds) + " s";
  return Boot::Booted;
}

bool ImportRegistryFile(const fs::path& file, std::string& why) {
  return Succeeded(RunReg({"import", AnsiToUtf8(FromHost(file))}, why));
}

KeyExport ExportRegistryKey(const std::string& key, const fs::path& file, std::string& why) {
  // Asked first: `reg export` answers 1 for a key that is not there and for other failures
  // alike, and a first installation, which finds none, then starts Wine once instead of twice.
  const ChildRun query = RunReg({"query", key}, why);
  if (query.result == ChildResult::Failed && query.exitCode == 1) {
    why.clear();
    return KeyExport::Missing;
  }
  if (!Succeeded(query)) {
    return KeyExport::Failed;
  }
  return Succeeded(RunReg({"export", key, AnsiToUtf8(FromHost(file)), "/y"}, why))
             ? KeyExport::Saved
             : KeyExport::Failed;
}

bool DeleteRegistryKey(const std::string& key, std::string& why) {
  return Succeeded(RunReg({"delete", key, "/f"}, why));
}

}  // namespace win
