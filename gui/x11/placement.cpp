// Where top-level windows go: whether the program may say, and above which window they stay.
#include "gui/x11/placement_p.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

bool ProgramPlacesWindows()
{
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

void BelongTo(QWidget* window, const QWidget* owner)
{
    window->winId();
    window->windowHandle()->setTransientParent(owner->window()->windowHandle());
}
