// Calls into the program's handlers: what one throws is shown, and the caller goes on.
#pragma once

#include <exception>
#include <utility>

// Shows what a handler threw; the application sets its own, and until then it goes to stderr.
using TExceptionDisplay = void (*)(const std::exception& error);
void SetExceptionDisplay(TExceptionDisplay display);

// Shows the exception a handler threw on the display.
void ShowHandlerError(std::exception_ptr error);

// Calls handler with args, when it is set; what it throws goes to the display.
template <class Handler, class... Args>
void CallHandler(const Handler& handler, Args&&... args)
{
    if (!handler)
        return;
    try {
        handler(std::forward<Args>(args)...);
    } catch (...) {
        ShowHandlerError(std::current_exception());
    }
}
