#include <QApplication>
#include <csignal>
#include <cstdio>

#include "desktop/images/qt_icon_painter.h"
#include "engine/session.h"
#include "platform/codepage.h"
#include "platform/msgbox.h"
#include "platform/stop_signals.h"
#include "wizard/application.h"
#include "wizard/display.h"
#include "wizard/form.h"
#include "wizard/start.h"
#include "wizard/widgets.h"

namespace wizard {

namespace {

// The exit codes that the wizard shares with the command line (cli/run.h).
constexpr int kSucceeded = 0;
constexpr int kBadOptions = 1;
constexpr int kJournalRefused = 9;

// The wizard on the session: its start checks said what stopped it, or the form runs until
// the user closes it. The exit code.
int ShowWizard(const Start& start, engine::Session& session) {
  switch (session.Open({start.log, start.commandLine})) {
    case engine::Start::AlreadyRunning:
      return kSucceeded;
    case engine::Start::LogNotWritten:
      return kBadOptions;
    case engine::Start::JournalRefused:
      session.End(kJournalRefused);
      return kJournalRefused;
    case engine::Start::ArchiveMissing:
      break;
    case engine::Start::Ready: {
      TForm1 form(session);
      form.FormCreate();
      PrepareForm(form, start);
      form.show();
      QApplication::exec();
      break;
    }
  }
  if (const int signal = win::StopRequested()) {
    session.EndBySignal(signal);
  } else {
    session.End(kSucceeded);
  }
  return session.LogWritten() ? kSucceeded : kBadOptions;
}

}  // namespace

void PrepareForm(TForm1& form, const Start& start) {
  if (start.dir) {
    form.DPath->SetText(win::Utf8ToAnsi(*start.dir));
  }
  form.NoIcons = start.noIcons;
  if (start.uninstall) {
    form.WhatDo->SetItemIndex(1);
    form.Button1Click();
    form.Button1Click();
  }
}

int RunWizard(const Start& start) {
  if (!DisplayAvailable()) {
    std::fputs(NoDisplayMessage(), stderr);
    return kBadOptions;
  }
  int code = kSucceeded;
  {
    int argc = start.argc;
    QApplication app(argc, start.argv);
    QtMessageBoxService modalBoxes;
    win::SetMessageBoxService(&modalBoxes);
    desktop::QtIconPainter painter;
    desktop::SetIconPainter(&painter);
    QApplication::setApplicationName(QString::fromLatin1(ApplicationTitle));
    engine::Session session;
    session.Guard([&] { code = ShowWizard(start, session); });
    desktop::SetIconPainter(nullptr);
    win::SetMessageBoxService(nullptr);
  }
  // A job that a signal stopped was undone and the wizard closed; the program now ends as the
  // signal would have ended it.
  if (const int signal = win::StopRequested()) {
    std::signal(signal, SIG_DFL);
    std::raise(signal);
  }
  return code;
}

}  // namespace wizard
