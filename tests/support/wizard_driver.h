// The real form walked as a user walks it, for the suites that install or remove through it.
#pragma once

#include <QAbstractButton>
#include <memory>
#include <string>

#include "engine/session.h"
#include "wizard/form.h"

namespace testenv {

// The wizard as main() starts it: a session opened in the test's prefix, from the running
// program's folder, and the form on it. It goes as a whole, the form before its session.
struct Wizard {
  std::unique_ptr<engine::Session> session;
  std::unique_ptr<TForm1> form;

  TForm1* operator->() const { return form.get(); }
  TForm1& operator*() const { return *form; }
  // The form goes and the session ends, as when the program ends: the prefix is free again.
  void End() {
    form.reset();
    session.reset();
  }
};

// A button's caption as it shows it: without the mark of its Alt key ("&Next >>" shows as
// "Next >>").
std::string Caption(const QAbstractButton& button);

// Opens the session, which must pass its start checks, and makes the form on it.
Wizard Start();
// Starts the program from its module's folder and walks to the Ready page with this
// destination.
Wizard StartAndWalkToReady(const std::string& destination);
// Then presses Install.
Wizard Install(const std::string& destination);
// Starts the program, chooses Uninstall and presses it.
Wizard Uninstall();

}  // namespace testenv
