// TForm1, the wizard's window: a view over the page logic (pages/wizard.h). It builds the form's
// controls, shows the screen that the logic keeps, and hands the user's actions to it; the
// keyboard works as in a Windows dialog (Enter for "Next >>" from any control, Esc for "Exit",
// Alt with a caption's letter), and screen readers hear each control by what it shows.
#pragma once

#include <QWidget>
#include <string>

#include "engine/session.h"
#include "pages/view.h"
#include "pages/wizard.h"

class QFrame;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class TBrowseEdit;
class TRadioGroup;

class TForm1 : public QWidget, private pages::WizardView {
  Q_OBJECT

 public:
  explicit TForm1(engine::Session& session, QWidget* parent = nullptr);
  ~TForm1() override;

  // The page logic that this window shows.
  pages::Wizard& Pages() { return pages_; }
  const pages::Wizard& Pages() const { return pages_; }

 private:
  pages::Wizard pages_;

 public:
  // Header.
  QLabel* Image1;
  QLabel* Image2;
  QLabel* Label2;
  QLabel* Label22;
  QFrame* Bevel1;
  QFrame* Bevel2;
  QPushButton* Button1;
  QPushButton* Button2;

  // Pages.
  QFrame* Panel1;
  QPlainTextEdit* Memo1;
  QFrame* Panel2;
  TRadioGroup* WhatDo;
  QFrame* Panel3;
  QLabel* Label3;
  QLabel* Label4;
  QPlainTextEdit* Memo2;
  QFrame* Panel4;
  QLabel* Label5;
  QLabel* Label6;
  TBrowseEdit* DPath;
  QFrame* Panel5;
  QLabel* Label7;
  QLabel* Label8;
  QLabel* Label9;
  QLabel* dd;
  QLabel* Label10;
  QLabel* Label11;
  QLabel* Label12;
  QFrame* Panel6;
  QLabel* Label13;
  QLabel* L_I1;
  QProgressBar* PB;
  QLabel* L_I2;
  QFrame* Panel7;
  QLabel* Label14;
  QLabel* Label15;
  QLabel* Label16;
  QFrame* Panel8;
  QLabel* Label17;
  QLabel* L_I3;

  // The page logic's fields, by the names that the form gives them.
  const int& Step = pages_.Step;
  const std::string& TempFolder = pages_.TempFolder;
  const std::string& GroupFolder = pages_.GroupFolder;
  const std::string& SetupFolder = pages_.SetupFolder;
  bool& NoIcons = pages_.NoIcons;
  const bool& Busy = pages_.Busy;

  // The form's handlers, as the page logic runs them.
  void FormCreate() { pages_.FormCreate(); }
  void Button1Click() { pages_.Button1Click(); }
  void Button2Click() { pages_.Button2Click(); }
  void FormClose() { pages_.FormClose(); }

  // Gives the focus to the first control in the tab order that can take it, when the one
  // holding it has been hidden or disabled.
  void SettleFocus();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void BuildForm();
  void NameForScreenReaders();
  // "Next >>" and "Exit", pressed or keyed.
  void NextPressed();
  void ExitPressed();

  // The view of the page logic.
  void Show(const pages::Screen& screen) override;
  void ShowDestination(const std::string& destination) override;
  void PaintNow() override;
  void CloseWindow() override;
};
