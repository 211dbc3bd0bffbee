// What setup.exe hands the wizard when it shows it. The wizard, and everything that draws on the
// screen (Qt Widgets and Gui, and through them X11, GL and fonts), lives in a module of its own
// that setup.exe loads only then: the command line runs on a machine that has none of those,
// and borrows from the module only the painter of the menu entries' icons where it loads.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "desktop/icon_painter.h"

class TForm1;

namespace wizard {

struct Start {
  int argc = 0;
  char** argv = nullptr;
  std::vector<std::string> commandLine;  // for the log's header
  std::optional<std::string> log;        // /LOG, as given (UTF-8); empty for the default name
  std::optional<std::string> dir;        // /DIR=, UTF-8: the destination page's folder
  bool noIcons = false;                  // /NOICONS
  bool uninstall = false;                // /UNINSTALL: the wizard opens at its removal page
};

// The form made ready as the options ask: its destination, no icons, or its removal page, which
// it reaches as a user does, by choosing Uninstall.
void PrepareForm(TForm1& form, const Start& start);

// The wizard's whole run, from the check for a display to its close; the exit code. A job that a
// signal stopped has been undone, and the process then ends as the signal would have ended it.
int RunWizard(const Start& start);

// The module: its file (in runtime/lib beside setup.exe, or beside setup.exe itself) and its
// two entry points, looked up by these names.
inline constexpr char kModuleFile[] = "libqzrwizard.so";
inline constexpr char kRunWizardEntry[] = "QzrRunWizard";
inline constexpr char kIconPainterEntry[] = "QzrIconPainter";
using RunWizardEntry = int (*)(const Start*);
using IconPainterEntry = desktop::IconPainter* (*)();

}  // namespace wizard
