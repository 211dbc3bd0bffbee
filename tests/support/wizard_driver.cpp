#include "tests/support/wizard_driver.h"

#include <gtest/gtest.h>

#include <QPushButton>

#include "wizard/widgets.h"

namespace testenv {

std::unique_ptr<TForm1> StartAndWalkToReady(const std::string& destination) {
  auto form = std::make_unique<TForm1>();
  form->FormCreate();
  EXPECT_FALSE(form->StartFailed);
  form->show();
  for (int i = 0; i < 3; ++i) {
    form->Button1->click();
  }
  form->DPath->SetText(destination);
  form->Button1->click();
  EXPECT_EQ(form->Step, 5);
  return form;
}

std::unique_ptr<TForm1> Install(const std::string& destination) {
  auto form = StartAndWalkToReady(destination);
  form->Button1->click();
  return form;
}

std::unique_ptr<TForm1> Uninstall() {
  auto form = std::make_unique<TForm1>();
  form->FormCreate();
  form->show();
  form->Button1->click();
  form->WhatDo->SetItemIndex(1);
  form->Button1->click();
  EXPECT_EQ(form->Step, 7);
  form->Button1->click();
  return form;
}

}  // namespace testenv
