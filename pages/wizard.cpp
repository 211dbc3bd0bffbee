#include "pages/wizard.h"

#include "pages/texts.h"
#include "product/product.h"

namespace pages {

Wizard::Wizard(engine::Session& session, WizardView& view)
    : session_(session), view_(view), destination_(product::DefaultDestination) {
  screen_.caption = text::FormCaption;
  screen_.Button1 = {text::Next};
  screen_.Button2 = {text::Exit};
  screen_.L_I1 = {text::Copying};
  screen_.L_I2 = {text::PleaseWaitInstalling};
  screen_.L_I3 = {text::PleaseWaitRemoving};
}

void Wizard::FormCreate() {
  TempFolder = session_.folders().TempFolder;
  GroupFolder = session_.folders().GroupFolder;
  SetupFolder = session_.SetupFolder();
}

void Wizard::Present() {
  view_.ShowDestination(destination_);
  Update();
}

void Wizard::Update() {
  view_.Show(screen_);
}

void Wizard::Next() {
  if (!screen_.Button1.visible || !screen_.Button1.enabled) {
    return;
  }
  session_.Guard([this] { Button1Click(); });
  // A job that an error cut short is over all the same: "Exit" works again.
  if (!Busy && !screen_.Button2.enabled) {
    screen_.Button2.enabled = true;
    Update();
  }
}

void Wizard::Exit() {
  if (!screen_.Button2.visible || !screen_.Button2.enabled) {
    return;
  }
  session_.Guard([this] { Button2Click(); });
}

bool Wizard::Close() {
  // Closing mid-job would empty the working folder under the job's feet.
  if (Busy) {
    return false;
  }
  session_.Guard([this] { FormClose(); });
  return true;
}

void Wizard::Choose(Job job) {
  screen_.WhatDo = job;
}

void Wizard::DestinationTyped(const std::string& text) {
  destination_ = text;
}

void Wizard::Button1Click() {
  switch (Step) {
    case 1:
      screen_.page = Page::Choice;
      Step = 2;
      break;
    case 2:
      // The page stays while the session says "Please install first.".
      if (screen_.WhatDo == Job::Install) {
        screen_.caption = text::InstallingCaption.data();
        screen_.page = Page::Licence;
        Step = 3;
      } else if (session_.CheckInstalled()) {
        screen_.caption = text::UninstallingCaption.data();
        screen_.page = Page::ConfirmRemoval;
        screen_.Button1.caption = text::Uninstall;
        Step = 7;
      }
      break;
    case 3:
      screen_.page = Page::Destination;
      Step = 4;
      break;
    case 4:
      screen_.Button1.caption = text::Install;
      screen_.dd = destination_;
      screen_.page = Page::Ready;
      Step = 5;
      break;
    case 5:
      screen_.Button1.visible = false;
      screen_.Button2.enabled = false;
      screen_.page = Page::Installing;
      Step = 6;
      RunJob(&Wizard::InstallFiles);
      break;
    case 7:
      screen_.Button1.visible = false;
      screen_.Button2.enabled = false;
      screen_.page = Page::Removing;
      RunJob(&Wizard::UninstallFiles);
      break;
    default:
      return;
  }
  Update();
}

void Wizard::Button2Click() {
  view_.CloseWindow();
}

void Wizard::FormClose() {
  session_.EmptyWorkingFolder();
}

void Wizard::InstallFiles() {
  // The wizard's destination is made one level deep.
  session_.InstallFiles(*this, destination_, {false, !NoIcons});
}

void Wizard::UninstallFiles() {
  session_.UninstallFiles(*this);
}

void Wizard::RunJob(void (Wizard::*job)()) {
  struct Guard {
    bool& busy;
    ~Guard() { busy = false; }
  } guard{Busy};
  Busy = true;
  // The job's page is on the screen before the job takes the thread.
  Update();
  view_.PaintNow();
  (this->*job)();
}

void Wizard::CloseWizard() {
  Busy = false;
  view_.CloseWindow();
}

void Wizard::ShowProgress(int maximum) {
  screen_.PB = {true, maximum, 0};
  Update();
}

void Wizard::StepProgress(const std::string& /*file*/) {
  ++screen_.PB.position;
  Update();
}

void Wizard::HideProgress() {
  screen_.PB.visible = false;
  Update();
}

void Wizard::InstallationFailed() {
  screen_.Button2.enabled = true;
  screen_.L_I1.visible = false;
  screen_.L_I2.visible = false;
  screen_.PB.visible = false;
  Update();
}

void Wizard::InstallationCompleted() {
  CloseWizard();
  screen_.L_I1.caption.clear();
  screen_.L_I2.caption = text::Installed;
  screen_.Button2 = {text::Close, screen_.Button2.visible, true};
  Update();
}

void Wizard::RemovalFailed() {
  screen_.L_I3.caption = text::RemovalFailed;
  screen_.Button2.visible = true;
  screen_.Button2.enabled = true;
  Update();
}

void Wizard::RemovalCompleted() {
  CloseWizard();
}

void Wizard::JobStopped() {
  CloseWizard();
}

}  // namespace pages
