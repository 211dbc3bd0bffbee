// The thread's own Win32 messages, dispatched as a message loop would, so that a window of the
// thread (the wizard's) repaints and answers during a long extraction or copy. Without a window,
// as on the command line, the queue is empty and nothing happens. A quit message is left for
// the loop that it is meant for.
#include <windows.h>

#include "archive/event_pump.h"

namespace zip {

void PumpEvents() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(message.wParam));
      return;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

}  // namespace zip
