#include "platform/msgbox.h"

namespace win {

namespace {
MessageBoxService* current = nullptr;
}

void ShowMessageBox(MsgKind kind, const std::string& text) {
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
