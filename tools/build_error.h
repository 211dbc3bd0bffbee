// The one error of the product builder: its text is what the vendor reads.
#pragma once

#include <stdexcept>
#include <string>

namespace mkdist {

class BuildError : public std::runtime_error {
 public:
  explicit BuildError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace mkdist
