// The real form walked as a user walks it, for the suites that install or remove through it.
#pragma once

#include <memory>
#include <string>

#include "wizard/form.h"

namespace testenv {

// Starts the program from its module's folder and walks to the Ready page with this
// destination.
std::unique_ptr<TForm1> StartAndWalkToReady(const std::string& destination);
// Then presses Install.
std::unique_ptr<TForm1> Install(const std::string& destination);
// Starts the program, chooses Uninstall and presses it.
std::unique_ptr<TForm1> Uninstall();

}  // namespace testenv
