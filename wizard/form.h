// TForm1, the wizard: its pages and the "Next >>" state machine, and the view through which
// the installation and the removal of the engine show their progress. It works through the
// session that the program opened (engine/session.h), and presents what that reports.
#pragma once

#include <QWidget>
#include <functional>
#include <string>

#include "engine/job_view.h"
#include "engine/session.h"

class QFrame;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class TBrowseEdit;
class TRadioGroup;

class TForm1 : public QWidget, private engine::JobView {
  Q_OBJECT

 public:
  explicit TForm1(engine::Session& session, QWidget* parent = nullptr);
  ~TForm1() override;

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

  int Step = 1;
  std::string TempFolder;
  std::string GroupFolder;
  std::string SetupFolder;
  // /NOICONS: the installation makes no program group, shortcuts or menu entries.
  bool NoIcons = false;
  // True while the installation or the removal runs: the close box is refused then, as "Exit"
  // is, and the job itself closes the wizard when it is done.
  bool Busy = false;

  // Takes the folders that the session settled.
  void FormCreate();
  void Button1Click();
  void Button2Click();
  // The form's OnClose: empties the working folder and tries to remove it.
  void FormClose();

  // Gives the focus to the first control in the tab order that can take it, when the one
  // holding it has been hidden or disabled.
  void SettleFocus();

  // The destination folder: the text of DPath, unchanged, in the system code page.
  std::string DestinationFolder() const;

  // The jobs of the engine, run with this form as their view.
  void InstallFiles();
  void UninstallFiles();

  // Runs the installation or the removal as the busy job; the job ends with CloseWizard.
  void RunJob(const std::function<void()>& job);
  void CloseWizard();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void BuildForm();
  // Runs an event handler through the session's catch-all.
  void RunHandler(const std::function<void()>& handler);

  // The Installing and Removing pages as the jobs' view.
  void ShowProgress(int maximum) override;
  void StepProgress(const std::string& what) override;
  void HideProgress() override;
  void InstallationFailed() override;
  void InstallationCompleted() override;
  void RemovalFailed() override;
  void RemovalCompleted() override;
  void JobStopped() override;

  engine::Session& session_;
};
