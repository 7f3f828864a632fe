// Where top-level windows go: centred on the work area, frame and all, at a size that holds, above the window they belong to.
#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

// The work area to centre a window about to be shown at size on, with its expected frame: the
// part of the one the manager gives that lies on the screen, or the whole screen where that is
// empty or too small for a window the screen could hold.
QRect WorkArea(const QWidget* window, const QSize& size);

// False where the platform places windows itself and refuses to be told (Wayland).
bool ProgramPlacesWindows();

// The frame expected round a window about to be shown, in its own pixels: on X11 the one the
// window manager last drew round a window of this program (none before the first, and none
// without a manager), elsewhere what the platform knows.
QMargins ExpectedFrame(const QWidget* window);

// Centres a window about to be shown on area (the screen's work area), frame and all; where
// the frame does not fit, its top-left corner stays on the area. On X11 the window is placed
// for the expected frame and, if the manager draws another, moved once when it tells; nothing
// waits for it. Leaves the window to the platform where a program cannot place its windows.
void PlaceWindow(QWidget* window, const QRect& area);

// For a window about to be shown at a fixed size: tells the window manager that it can be
// neither resized nor maximized, and brings it back to its size and place if it is enlarged
// anyway (another client's resize, a maximize or fullscreen request).
void KeepFixedSize(QWidget* window);

// Makes window, not yet shown, belong to the window of owner (its transient parent), so that
// the window manager or the compositor keeps it above and with that window.
void BelongTo(QWidget* window, const QWidget* owner);
