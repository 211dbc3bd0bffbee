// The wizard's page logic, knowing no widgets: the "Next >>" state machine over `Step` (the
// Install path 1 to 6, the Uninstall path 1, 2 and 7), each page's captions and buttons, the
// checks before each move, the jobs that the last page of each path starts, and what "Exit" and
// the close box do and when. A view (view.h) shows its screen and hands it the user's actions;
// the Qt wizard is one, a Win32 dialog another. It changes nothing on disk before a job starts,
// only when the window closes (the working folder emptied).
#pragma once

#include <functional>
#include <string>

#include "engine/job_view.h"
#include "engine/session.h"
#include "pages/screen.h"
#include "pages/view.h"

namespace pages {

class Wizard : private engine::JobView {
 public:
  // Shows nothing yet: the view calls Present once its controls exist.
  Wizard(engine::Session& session, WizardView& view);
  Wizard(const Wizard&) = delete;
  Wizard& operator=(const Wizard&) = delete;

  // The form's fields.
  int Step = 1;
  std::string TempFolder;
  std::string GroupFolder;
  std::string SetupFolder;
  // /NOICONS: the installation makes no program group, shortcuts or menu entries.
  bool NoIcons = false;
  // True while the installation or the removal runs: the close box is refused then, as "Exit"
  // is, and the job itself closes the wizard when it is done.
  bool Busy = false;

  const Screen& screen() const { return screen_; }
  // The destination folder: the text of DPath as the user left it, in the system code page.
  const std::string& Destination() const { return destination_; }

  // Takes the folders that the session settled.
  void FormCreate();
  // Shows the screen and the destination as they stand.
  void Present();

  // What the user does. Each acts only when its button is there and enabled, whatever the view
  // let through (a key that stands for a button comes whatever the button's state), and shows
  // an error that escapes it in the default error box.
  void Next();  // "Next >>" (Button1), also Enter from any control of the page
  void Exit();  // "Exit" (Button2), also Esc
  // The window's close box, and every other way of closing it: false while a job runs, when
  // the window stays; otherwise the working folder is emptied (FormClose) and it may close.
  bool Close();
  // An item of WhatDo selected.
  void Choose(Job job);
  // The text of DPath changed, typed or chosen with its folder dialog.
  void DestinationTyped(const std::string& text);

  // The form's handlers, as the class library names them.
  void Button1Click();
  void Button2Click();
  void FormClose();
  // The engine's jobs, with this logic as their view.
  void InstallFiles();
  void UninstallFiles();

 private:
  void Update();
  // Shows the job's page at once and runs the installation or the removal as the busy job; a
  // job that succeeds ends with CloseWizard.
  void RunJob(void (Wizard::*job)());
  void CloseWizard();

  // The Installing and Removing pages as the jobs' view.
  void ShowProgress(int maximum) override;
  void StepProgress(const std::string& file) override;
  void HideProgress() override;
  void InstallationFailed() override;
  void InstallationCompleted() override;
  void RemovalFailed() override;
  void RemovalCompleted() override;
  void JobStopped() override;

  engine::Session& session_;
  WizardView& view_;
  Screen screen_;
  std::string destination_;
};

}  // namespace pages
