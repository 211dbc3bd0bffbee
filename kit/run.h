// Running the tools that make fixtures (mkdist, zip) as child processes, without a shell.
#pragma once

#include <string>
#include <vector>

namespace kit {

// Runs a program with arguments; returns its exit code (-1 when it did not exit normally, 127
// when it could not be started), its standard output and error in *output if given.
int Run(const std::vector<std::string>& argv, std::string* output = nullptr);

// Runs a program and returns its output; throws std::runtime_error naming the command line and
// quoting the output when it fails.
std::string RunOrThrow(const std::vector<std::string>& argv);

}  // namespace kit
