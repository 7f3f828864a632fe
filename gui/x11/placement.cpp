// Where top-level windows go: whether the program may place them, at their fixed size, and above which window they stay.
#include "gui/x11/placement_p.h"

#include "gui/x11/x11_p.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

bool ProgramPlacesWindows()
{
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

void PlaceAtFixedSize(QWidget* window, const std::optional<QRect>& area)
{
    KeepFixedSize(window);
    EndWhenDestroyed(window);
    if (area)
        PlaceWindow(window, *area);
}

void BelongTo(QWidget* window, const QWidget* owner)
{
    window->winId();
    window->windowHandle()->setTransientParent(owner->window()->windowHandle());
}
