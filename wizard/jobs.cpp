// The engine's jobs run from the form, which shows them on its Installing and Removing pages.
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "wizard/form.h"

void TForm1::InstallFiles() {
  // The wizard's destination is made one level deep.
  session_.InstallFiles(*this, DestinationFolder(), {false, !NoIcons});
}

void TForm1::UninstallFiles() {
  session_.UninstallFiles(*this);
}

void TForm1::ShowProgress(int maximum) {
  PB->show();
  PB->setMaximum(maximum);
  PB->setValue(0);
}

void TForm1::StepProgress(const std::string& /*what*/) {
  PB->setValue(PB->value() + 1);
}

void TForm1::HideProgress() {
  PB->hide();
}

void TForm1::InstallationFailed() {
  Button2->setEnabled(true);
  L_I1->hide();
  L_I2->hide();
  PB->hide();
}

void TForm1::InstallationCompleted() {
  CloseWizard();
  L_I1->setText("");
  L_I2->setText("OK, close the setup.");
  L_I2->adjustSize();
  Button2->setEnabled(true);
  Button2->setText("Close");
}

void TForm1::RemovalFailed() {
  L_I3->setText("Uninstall error.");
  L_I3->adjustSize();
  Button2->setVisible(true);
  Button2->setEnabled(true);
}

void TForm1::RemovalCompleted() {
  CloseWizard();
}

void TForm1::JobStopped() {
  CloseWizard();
}
