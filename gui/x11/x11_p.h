// What the placement files share: the X connection Qt holds, its atoms, the properties read on it.
#pragma once

#include <QPointF>
#include <QSize>
#include <QtGlobal>

#include <vector>

#include <xcb/xcb.h>

class QRect;
class QWidget;

// The two halves of PlaceAtFixedSize.
// Centres the window on area for its expected frame, and moves it once its own frame is reported.
void PlaceWindow(QWidget* window, const QRect& area);
// Denies the window manager's resize, and brings the window back when it is enlarged anyway.
void KeepFixedSize(QWidget* window);

// Qt's connection to the X server; none on another platform.
xcb_connection_t* X11Connection();

// The atoms the placement files use, interned once per connection.
struct TAtoms {
    xcb_atom_t SupportingWmCheck;
    xcb_atom_t Supported;
    xcb_atom_t FrameExtents;
    xcb_atom_t MotifWmHints;
    xcb_atom_t WmState;
    xcb_atom_t Fullscreen;
    xcb_atom_t MaximizedVert;
    xcb_atom_t MaximizedHorz;
    xcb_atom_t ActiveWindow;
};
const TAtoms& Atoms(xcb_connection_t* connection);

// The 32-bit values of a property; empty when it is not set.
std::vector<quint32> Property(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t name, xcb_atom_t type);

xcb_window_t Root(xcb_connection_t* connection);

// Whether a window manager runs, and whether it sets _NET_FRAME_EXTENTS.
struct TManager {
    bool Running = false;
    bool SetsFrameExtents = false;
};

// A window manager is running when the window it names on the root names itself again.
TManager RunningManager(xcb_connection_t* connection);

// The size of a window's screen in device pixels, against which a manager's reports are checked.
QSize DeviceScreenSize(const QWidget* window);

// A point of the window's screen, from logical to device pixels and back; Qt keeps a screen's
// top-left corner where it is and scales from there.
QPointF ToDevice(const QWidget* window, const QPointF& point);
QPointF FromDevice(const QWidget* window, const QPointF& point);
