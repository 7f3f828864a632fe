// The work area a top-level window is centred on: what panels leave of its screen, if a window fits there.
#include "gui/x11/placement_p.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace {

// The work area to centre a window of outer size (frame and all) on: the part of the one the
// manager gives that lies on the screen, or the whole screen where that is empty or too small for
// a window the screen could hold.
QRect PlausibleArea(const QRect& workArea, const QRect& screen, const QSize& outer)
{
    const QRect area = workArea & screen;
    if (area.isEmpty())
        return screen;
    const bool screenHolds = outer.width() <= screen.width() && outer.height() <= screen.height();
    const bool areaHolds = outer.width() <= area.width() && outer.height() <= area.height();
    return screenHolds && !areaHolds ? screen : area;
}

}  // namespace

QRect WorkArea(QWidget* window, const QSize& size)
{
    window->winId();
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    const QMargins frame = ExpectedFrame(window);
    const QSize outer = size.grownBy(frame);
    return PlausibleArea(screen->availableGeometry(), screen->geometry(), outer);
}
