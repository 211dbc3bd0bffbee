// The class library's exception: an error with a message text, shown by the application's
// default error box when it leaves an event handler.
#pragma once

#include <stdexcept>
#include <string>

namespace win {

class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
  std::string Message() const { return what(); }
};

}  // namespace win
