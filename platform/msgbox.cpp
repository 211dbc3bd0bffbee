#include "platform/msgbox.h"

#include "platform/step_log.h"

namespace win {

namespace {
MessageBoxService* current = nullptr;
}

const char* KindName(MsgKind kind) {
  static const char* const kNames[] = {"information", "error", "message"};
  return kNames[static_cast<int>(kind)];
}

void ShowMessageBox(MsgKind kind, const std::string& text) {
  LogStep(std::string("Message (") + KindName(kind) + "): " + text);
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
