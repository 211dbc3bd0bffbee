#include "platform/message_box_win32.h"

#include "platform/system_api_win32.h"

namespace win {

void SystemMessageBoxes::Show(const Message& message) {
  UINT style = MB_OK | MB_SETFOREGROUND;
  switch (message.kind) {
    case MsgKind::Information:
      style |= MB_ICONINFORMATION;
      break;
    case MsgKind::Error:
      style |= MB_ICONERROR;
      break;
    case MsgKind::Plain:
      break;
  }
  // The texts are the program's own, in the code page, as MessageBoxA takes them.
  ::MessageBoxA(static_cast<HWND>(owner_), message.text.c_str(), caption_.c_str(), style);
}

}  // namespace win
