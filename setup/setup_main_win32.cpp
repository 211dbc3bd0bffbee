// SetupMain on Windows: the same options and the same command line as on Linux. The wizard is
// the Qt module's on Linux and has no Windows counterpart yet, so a run that would open it
// says in a box how to install without it and ends with exit code 1. main_win32.cpp gives the
// box its window (the gate's service); a test gives it a recorder.
#include <cstdio>
#include <string>
#include <variant>
#include <vector>

#include "cli/options.h"
#include "cli/run.h"
#include "platform/msgbox.h"
#include "setup/setup_main.h"

namespace {

int WithoutWizard(const cli::Options& options) {
  const std::string task = options.uninstall ? "remove" : "install";
  win::ShowMessageBox(win::MsgId::WizardMissing,
                      "This setup program has no wizard on Windows yet.\n\n"
                      "To install without it, start it from a command prompt:\n"
                      "    setup.exe /SILENT\n"
                      "    setup.exe /VERYSILENT /DIR=\"C:\\folder\"\n"
                      "To remove, run the copy in the installation folder:\n"
                      "    setup.exe /UNINSTALL /SILENT\n"
                      "Every option:  setup.exe /?",
                      "nothing to " + task + " without /SILENT or /VERYSILENT");
  return cli::kBadOptions;
}

}  // namespace

int SetupMain(int argc, char** argv) {
  const std::vector<std::string> commandLine(argv, argv + argc);
  const auto parsed = cli::ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (const auto* bad = std::get_if<cli::BadOptions>(&parsed)) {
    std::fprintf(stderr, "%s\n\n%s", bad->message.c_str(), cli::Usage().c_str());
    return cli::kBadOptions;
  }
  const cli::Options& options = std::get<cli::Options>(parsed);
  if (options.help) {
    std::fputs(cli::Usage().c_str(), stdout);
    return cli::kSucceeded;
  }
  if (options.display == cli::Display::Wizard) {
    return WithoutWizard(options);
  }
  return cli::RunUnattended(options, commandLine);
}
