// Calls into the program's handlers: what one throws is shown, and the caller goes on.
#pragma once

#include <exception>
#include <functional>

// Shows what a handler threw; the application sets its own, and until then it goes to stderr.
using TExceptionDisplay = void (*)(const std::exception& error);
void SetExceptionDisplay(TExceptionDisplay display);

// Calls handler; what it throws goes to the display.
void CallHandler(const std::function<void()>& handler);
