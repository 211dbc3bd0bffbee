// Event handlers run through here: an exception that leaves one is shown in the application's
// default error box with its text, and the program goes on, as the class library does.
#pragma once

#include <functional>

void RunHandler(const std::function<void()>& handler);
