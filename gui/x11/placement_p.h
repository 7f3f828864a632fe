// Where top-level windows go: centred on the work area, frame and all, kept at their fixed size, above their transient parent.
#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

#include <optional>

class QWidget;

// The work area to centre a window about to be shown at size on, with its expected frame: the
// part of the one the manager gives that lies on the screen, or the whole screen where that is
// empty or too small for a window the screen could hold. Makes the window's platform window,
// whose screen and frame these are, if it has none yet.
QRect WorkArea(QWidget* window, const QSize& size);

// False where the platform places windows itself and ignores the program's position (Wayland).
bool ProgramPlacesWindows();

// The frame expected round a window about to be shown, in its own pixels: on X11 the one the
// window manager last drew round a window of this program (none before the first, and none
// without a manager), elsewhere what the platform knows.
QMargins ExpectedFrame(const QWidget* window);

// Readies a top-level window about to be shown at its fixed size: the window manager is asked
// to offer neither resize nor maximize, and the window is brought back to its size and
// place if it is enlarged anyway (another client's resize, a maximize or fullscreen request).
// Given an area (the screen's work area), the window is centred on it, frame and all; where the
// frame does not fit, its top-left corner stays on the area. On X11 it is placed for the
// expected frame and moved once if the manager reports another; nothing waits for that.
// Where a program cannot place its windows, that is left to the platform.
void PlaceAtFixedSize(QWidget* window, const std::optional<QRect>& area);

// Makes window, not yet shown, belong to the window of owner (its transient parent), so that
// the window manager or the compositor keeps it above and with that window.
void BelongTo(QWidget* window, const QWidget* owner);

// Keeps a modal dialog within the player's reach while it lives: a press, a key or the
// activation of the owner's window, which the dialog blocks, brings it back mapped, raised and
// active, however it was hidden; with no window manager it is remapped as soon as another
// client unmaps it. X11 only; elsewhere the compositor keeps a dialog with its parent.
void KeepInReach(QWidget* box, const QWidget* owner);

// Ends the program with one line and status 1, as a broken connection to the X server does, when
// another client destroys the window (by reparenting it into a window of its own that it then
// destroys). On X11 only.
void EndWhenDestroyed(QWidget* window);
