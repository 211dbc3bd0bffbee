// The application object's share of the program: its title and its message boxes.
#pragma once

#include <QMessageBox>
#include <memory>

#include "platform/msgbox.h"

// The application's title: the caption of every message box and of the taskbar button.
extern const char* const ApplicationTitle;

// The box that the service shows: one OK button, the application's title as caption, the
// text as it stands.
std::unique_ptr<QMessageBox> MakeMessageBox(win::MsgKind kind, const std::string& text);

// Real modal boxes with one OK button, captioned with the application's title.
class QtMessageBoxService : public win::MessageBoxService {
 public:
  void Show(const win::Message& message) override;
};
