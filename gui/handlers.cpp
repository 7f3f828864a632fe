// The display that the guarded call of handlers reports to.
#include "gui/handlers_p.h"

#include "gui/classes.h"

#include <cstdio>

namespace {

// Passes a handler's exception to the one display installed for the whole process, or prints it to
// stderr while that is null.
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

void ShowHandlerError(std::exception_ptr error)
{
    try {
        // Only rethrowing recovers the type; error must not be null.
        std::rethrow_exception(error);
    } catch (const std::exception& shown) {
        Show(shown);
    } catch (...) {
        Show(Exception("unknown exception"));
    }
}
