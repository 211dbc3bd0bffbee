#include "setup/setup_main.h"

#include <QApplication>
#include <csignal>
#include <cstdio>
#include <string>
#include <variant>
#include <vector>

#include "cli/options.h"
#include "cli/run.h"
#include "engine/session.h"
#include "platform/codepage.h"
#include "platform/stop_signals.h"
#include "wizard/application.h"
#include "wizard/bundled_plugins.h"
#include "wizard/display.h"
#include "wizard/form.h"
#include "wizard/widgets.h"

namespace {

// The wizard on the session: its start checks said what stopped it, or the form runs until
// the user closes it. The exit code.
int RunWizard(const cli::Options& options, const std::vector<std::string>& commandLine,
              engine::Session& session) {
  switch (session.Open({options.log, commandLine})) {
    case engine::Start::AlreadyRunning:
      return cli::kSucceeded;
    case engine::Start::LogNotWritten:
      return cli::kBadOptions;
    case engine::Start::JournalRefused:
      session.End(cli::kJournalRefused);
      return cli::kJournalRefused;
    case engine::Start::ArchiveMissing:
      break;
    case engine::Start::Ready: {
      TForm1 form(session);
      form.FormCreate();
      if (options.dir) {
        form.DPath->SetText(win::Utf8ToAnsi(*options.dir));
      }
      form.NoIcons = options.noIcons;
      form.show();
      QApplication::exec();
      break;
    }
  }
  if (const int signal = win::StopRequested()) {
    session.EndBySignal(signal);
  } else {
    session.End(cli::kSucceeded);
  }
  return session.LogWritten() ? cli::kSucceeded : cli::kBadOptions;
}

}  // namespace

int SetupMain(int argc, char** argv) {
  UseBundledPlugins();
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
  if (options.display != cli::Display::Wizard) {
    return cli::RunUnattended(options, commandLine);
  }
  if (!wizard::DisplayAvailable()) {
    std::fputs(wizard::NoDisplayMessage(), stderr);
    return cli::kBadOptions;
  }

  int code = cli::kSucceeded;
  {
    QApplication app(argc, argv);
    QtMessageBoxService modalBoxes;
    win::SetMessageBoxService(&modalBoxes);
    QApplication::setApplicationName(QString::fromLatin1(ApplicationTitle));
    engine::Session session;
    session.Guard([&] { code = RunWizard(options, commandLine, session); });
  }
  // A job that a signal stopped was undone and the wizard closed; the program now ends as the
  // signal would have ended it.
  if (const int signal = win::StopRequested()) {
    std::signal(signal, SIG_DFL);
    std::raise(signal);
  }
  return code;
}
