// What a front end does for the page logic (wizard.h): it makes its window look as the logic's
// screen says, and hands every user action to the logic, deciding nothing itself. The Qt wizard
// is one such view; a Win32 dialog is another.
#pragma once

#include <string>

#include "pages/screen.h"

namespace pages {

class WizardView {
 public:
  virtual ~WizardView() = default;

  // Brings every control in line with the screen: the page shown and the others hidden, the
  // window's caption, the buttons, the labels and the bar, the item selected in WhatDo. It comes
  // after each action of the user and each report of a job, and may come once more after
  // CloseWindow, while the handler that closed the window ends.
  virtual void Show(const Screen& screen) = 0;
  // Puts the text into the destination's edit field DPath (system code page). What the user
  // types there, or chooses with its folder dialog, goes back to Wizard::DestinationTyped.
  virtual void ShowDestination(const std::string& destination) = 0;
  // Paints the window at once: a job is about to take the thread.
  virtual void PaintNow() = 0;
  // Closes the window as its close box does: the view asks Wizard::Close, and the window goes
  // when that allows it. A view may do it at once or once the current handler has returned.
  virtual void CloseWindow() = 0;
};

}  // namespace pages
