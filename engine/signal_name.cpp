#include "engine/signal_name.h"

#include <cstring>

namespace engine {

std::string SignalName(int signal) {
  return ::strsignal(signal);
}

}  // namespace engine
