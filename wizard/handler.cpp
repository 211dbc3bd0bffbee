#include "wizard/handler.h"

#include <exception>

#include "platform/msgbox.h"

void RunHandler(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& e) {
    win::ShowMessageBox(win::MsgKind::Error, e.what());
  } catch (...) {
    win::ShowMessageBox(win::MsgKind::Error, "Unknown exception.");
  }
}
