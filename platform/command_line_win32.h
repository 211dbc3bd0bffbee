// A program's command line on Windows, for CreateProcessW: the layer's helper programs and the
// tests' tools are started alike.
#pragma once

#include <string>
#include <vector>

namespace win::detail {

// The UTF-8 arguments as one UTF-16 line that the C runtime's parser splits back into them:
// an argument is quoted when it holds a blank or a quote or is empty; a quote is escaped, and so
// is every backslash before a quote or the closing one.
std::wstring CommandLine(const std::vector<std::string>& argv);

}  // namespace win::detail
