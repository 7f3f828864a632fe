// The X connection Qt holds: its atoms, interned once, its windows' properties, its root; the screen in its pixels.
#include "gui/x11/x11_p.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <cstdlib>
#include <cstring>
#include <iterator>

// Gives the window code its access to the X server over the connection Qt already holds, and
// converts between Qt's coordinates and device pixels. Callers take a null connection as the sign
// that the platform is not X11 and go another way, so the functions taking a connection expect a
// real one. RunningManager builds on the others: it reads the root's properties through Property,
// with names from Atoms. The connection stays Qt's and is not closed here.
xcb_connection_t* X11Connection()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

const TAtoms& Atoms(xcb_connection_t* connection)
{
    // One cache for one connection: a call with another connection interns again and overwrites
    // the struct that earlier references point to.
    static xcb_connection_t* interned = nullptr;
    static TAtoms atoms{};
    if (connection == interned)
        return atoms;
    // Every request goes out before the first reply is read: one round trip for them all.
    const char* const names[] = {"_NET_SUPPORTING_WM_CHECK",     "_NET_SUPPORTED",
                                 "_NET_FRAME_EXTENTS",           "_MOTIF_WM_HINTS",
                                 "_NET_WM_STATE",                "_NET_WM_STATE_FULLSCREEN",
                                 "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ",
                                 "_NET_ACTIVE_WINDOW"};
    // Paired with names by index, so an entry added or moved in one list must be added or moved in
    // the other.
    xcb_atom_t* const atomOf[] = {&atoms.SupportingWmCheck, &atoms.Supported,       &atoms.FrameExtents,
                                  &atoms.MotifWmHints,      &atoms.WmState,         &atoms.Fullscreen,
                                  &atoms.MaximizedVert,     &atoms.MaximizedHorz,   &atoms.ActiveWindow};
    xcb_intern_atom_cookie_t cookies[std::size(names)];
    for (std::size_t i = 0; i < std::size(names); ++i)
        cookies[i] = xcb_intern_atom(connection, 0, std::strlen(names[i]), names[i]);
    for (std::size_t i = 0; i < std::size(names); ++i) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookies[i], nullptr);
        *atomOf[i] = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
    }
    interned = connection;
    return atoms;
}

// Empty where the property is absent, of another type or not in 32-bit units. At most 1024 values
// are read; a longer list is cut there.
std::vector<quint32> Property(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t name, xcb_atom_t type)
{
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, name, type, 0, 1024), nullptr);
    std::vector<quint32> values;
    if (reply && reply->type == type && reply->format == 32) {
        // The length is in bytes: four frame extents come as 16, giving 4 values.
        const auto* data = static_cast<const quint32*>(xcb_get_property_value(reply));
        values.assign(data, data + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return values;
}

TManager RunningManager(xcb_connection_t* connection)
{
    const xcb_window_t root = Root(connection);
    const TAtoms& atoms = Atoms(connection);
    // The root names a window that must name itself in the same property; a leftover value from a
    // manager that has exited fails this second read.
    const std::vector<quint32> named = Property(connection, root, atoms.SupportingWmCheck, XCB_ATOM_WINDOW);
    TManager manager;
    if (named.size() != 1 || Property(connection, named[0], atoms.SupportingWmCheck, XCB_ATOM_WINDOW) != named)
        return manager;
    manager.Running = true;
    for (quint32 supported : Property(connection, root, atoms.Supported, XCB_ATOM_ATOM))
        manager.SetsFrameExtents |= supported == atoms.FrameExtents;
    return manager;
}

xcb_window_t Root(xcb_connection_t* connection)
{
    return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

// In device pixels: 1280x720 at ratio 1.5 gives 1920x1080. Without a screen the size is invalid,
// not zero.
QSize DeviceScreenSize(const QWidget* window)
{
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    return screen ? (QSizeF(screen->geometry().size()) * window->devicePixelRatioF()).toSize() : QSize();
}

// Scales the distance from the screen's corner, while the corner itself stays: with the corner at
// (1920, 0) and ratio 2, (2020, 50) becomes (2120, 100).
QPointF ToDevice(const QWidget* window, const QPointF& point)
{
    const QPointF origin = window->screen() ? QPointF(window->screen()->geometry().topLeft()) : QPointF();
    return origin + (point - origin) * window->devicePixelRatioF();
}

// The inverse of ToDevice, about the same corner; the two must change together.
QPointF FromDevice(const QWidget* window, const QPointF& point)
{
    const QPointF origin = window->screen() ? QPointF(window->screen()->geometry().topLeft()) : QPointF();
    return origin + (point - origin) / window->devicePixelRatioF();
}
