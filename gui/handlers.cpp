// The guarded call of handlers and the display it reports to.
#include "gui/handlers_p.h"

#include "gui/classes.h"

#include <cstdio>

namespace {

TExceptionDisplay Display = nullptr;

void Show(const std::exception& error)
{
    if (Display)
        Display(error);
    else
        std::fprintf(stderr, "%s\n", error.what());
}

}  // namespace

void SetExceptionDisplay(TExceptionDisplay display)
{
    Display = display;
}

void CallHandler(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const std::exception& error) {
        Show(error);
    } catch (...) {
        Show(Exception("unknown exception"));
    }
}
