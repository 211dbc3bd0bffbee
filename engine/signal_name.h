// A signal's name, for the log: the system's own description of it.
#pragma once

#include <string>

namespace engine {

std::string SignalName(int signal);

}  // namespace engine
