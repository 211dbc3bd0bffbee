/*
 * Drives the real form by its Button1 and fields, as a user would. Start opens a session and
 * builds the form on it. Each walk starts from Start, fills fields and presses Button1 in a fixed
 * order, and checks the Step it reaches. The checks use EXPECT, so a failed one is reported but
 * the Wizard is still returned.
 */
#include "tests/support/wizard_driver.h"

#include <gtest/gtest.h>

#include <QPushButton>

#include "wizard/widgets.h"

namespace testenv {

std::string Caption(const QAbstractButton& button) {
  const QString marked = button.text();
  std::string shown;
  for (qsizetype i = 0; i < marked.size(); ++i) {
    // An '&' with a character after it is dropped and that character is kept, so "&&" shows as
    // "&". A trailing '&' stays as it is.
    if (marked[i] == u'&' && i + 1 < marked.size()) {
      ++i;
    }
    shown += QString(marked[i]).toStdString();
  }
  return shown;
}

Wizard Start() {
  Wizard wizard;
  wizard.session = std::make_unique<engine::Session>();
  EXPECT_EQ(wizard.session->Open(), engine::Start::Ready);
  wizard.form = std::make_unique<TForm1>(*wizard.session);
  wizard->FormCreate();
  return wizard;
}

Wizard StartAndWalkToReady(const std::string& destination) {
  Wizard wizard = Start();
  wizard->show();
  for (int i = 0; i < 3; ++i) {
    // Three presses come before the destination field is set. The fourth press, after it, must
    // land on Step 5.
    wizard->Button1->click();
  }
  wizard->DPath->SetText(destination);
  wizard->Button1->click();
  EXPECT_EQ(wizard->Step, 5);
  return wizard;
}

Wizard Install(const std::string& destination) {
  Wizard wizard = StartAndWalkToReady(destination);
  wizard->Button1->click();
  return wizard;
}

Wizard Uninstall() {
  Wizard wizard = Start();
  wizard->show();
  wizard->Button1->click();
  // Index 1 of WhatDo is the choice that makes the next press reach Step 7.
  wizard->WhatDo->SetItemIndex(1);
  wizard->Button1->click();
  EXPECT_EQ(wizard->Step, 7);
  wizard->Button1->click();
  return wizard;
}

}  // namespace testenv
