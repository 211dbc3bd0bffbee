// The application object's share of the program: its title and its message boxes.
#pragma once

#include "platform/msgbox.h"

// The application's title: the caption of every message box and of the taskbar button.
extern const char ApplicationTitle[];

// Real modal boxes with one OK button, captioned with the application's title.
class QtMessageBoxService : public win::MessageBoxService {
 public:
  void Show(win::MsgKind kind, const std::string& text) override;
};

// For unattended runs: each box is written to standard error and answered at once.
class StreamMessageBoxService : public win::MessageBoxService {
 public:
  void Show(win::MsgKind kind, const std::string& text) override;
};
