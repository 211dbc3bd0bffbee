#include "platform/msgbox.h"

#include "platform/step_log.h"

namespace win {

namespace {
MessageBoxService* current = nullptr;
}

void ShowMessageBox(MsgKind kind, const std::string& text) {
  static const char* const kKinds[] = {"information", "error", "message"};
  LogStep(std::string("Message (") + kKinds[static_cast<int>(kind)] + "): " + text);
  if (current) {
    current->Show(kind, text);
  }
}

MessageBoxService* SetMessageBoxService(MessageBoxService* service) {
  MessageBoxService* previous = current;
  current = service;
  return previous;
}

}  // namespace win
