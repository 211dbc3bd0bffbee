// The unattended front end: the installation or the removal on the command line, with the
// same engine as the wizard and no window.
#pragma once

#include <string>
#include <vector>

#include "cli/options.h"

namespace cli {

// Exit codes of setup.exe.
enum ExitCode {
  kSucceeded = 0,
  kBadOptions = 1,
  kAlreadyRunning = 2,
  kArchiveUnreadable = 3,
  kFolderNotMade = 4,
  kInstallationFailed = 5,
  kNotInstalled = 6,
  kJobError = 7,
  kStopped = 8,
  kJournalRefused = 9,
};

// Runs the job that the options ask for without a wizard, with its log when asked for; the
// exit code. `commandLine` is the whole line, for the log.
int RunUnattended(const Options& options, const std::vector<std::string>& commandLine);

}  // namespace cli
