#include "wizard/display.h"

#include <xcb/xcb.h>

#include <cstdlib>

namespace wizard {

bool DisplayAvailable() {
  if (const char* platform = std::getenv("QT_QPA_PLATFORM"); platform && *platform) {
    return true;
  }
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') {
    return false;
  }
  // The same connection that Qt's xcb platform makes, authorisation included.
  xcb_connection_t* connection = xcb_connect(display, nullptr);
  const bool connected = xcb_connection_has_error(connection) == 0;
  xcb_disconnect(connection);
  return connected;
}

const char* NoDisplayMessage() {
  return "setup.exe: no display was found (DISPLAY is not set, or the display does not answer), "
         "and the setup wizard needs one.\n"
         "To install without the wizard:  setup.exe /SILENT  or  setup.exe /VERYSILENT "
         "[/DIR=\"C:\\folder\"]\n"
         "To remove the product, run the copy in its folder:  setup.exe /UNINSTALL /SILENT\n"
         "Every option:  setup.exe /?\n";
}

}  // namespace wizard
