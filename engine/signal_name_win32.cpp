// The C runtime's signals, as Windows raises them for a console's events; it has no names of
// its own for them.
#include <csignal>

#include "engine/signal_name.h"

namespace engine {

std::string SignalName(int signal) {
  switch (signal) {
    case SIGINT:
      return "Interrupt";
    case SIGTERM:
      return "Terminated";
    case SIGBREAK:
      return "Break";
    case SIGABRT:
      return "Aborted";
    default:
      return "Unknown signal " + std::to_string(signal);
  }
}

}  // namespace engine
