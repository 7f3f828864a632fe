// Where top-level windows go: centred on the screen, frame and all, and above the window they belong to.
#pragma once

#include <QMargins>

class QRect;
class QWidget;

// False where the platform places windows itself and refuses to be told (Wayland).
bool ProgramPlacesWindows();

// The frame that will be drawn round a window not yet shown: on X11 what the window
// manager says (none without one), elsewhere what the platform knows.
QMargins FrameExtents(QWidget* window);

// Centres a window that is about to be shown on area, together with its frame; leaves it
// to the platform where a program cannot place its windows.
void CentreWindow(QWidget* window, const QRect& area, const QMargins& frame);

// Makes window, not yet shown, belong to the window of owner (its transient parent), so that
// the window manager or the compositor keeps it above and with that window.
void BelongTo(QWidget* window, const QWidget* owner);
