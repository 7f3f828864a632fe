// Centring top-level windows; on X11 the window manager is asked for the frame before the window maps.
#include "gui/placement_p.h"

#include <QGuiApplication>
#include <QMargins>
#include <QRect>
#include <QThread>
#include <QWidget>
#include <QWindow>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <xcb/xcb.h>

namespace {

xcb_atom_t Atom(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// The 32-bit values of a property; empty when it is not set.
std::vector<quint32> Property(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t name, xcb_atom_t type)
{
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, name, type, 0, 1024), nullptr);
    std::vector<quint32> values;
    if (reply && reply->type == type && reply->format == 32) {
        const auto* data = static_cast<const quint32*>(xcb_get_property_value(reply));
        values.assign(data, data + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return values;
}

// A window manager is running when the window it names on the root names itself again.
bool ManagerAnswersFrameRequests(xcb_connection_t* connection, xcb_window_t root)
{
    const xcb_atom_t check = Atom(connection, "_NET_SUPPORTING_WM_CHECK");
    const std::vector<quint32> named = Property(connection, root, check, XCB_ATOM_WINDOW);
    if (named.size() != 1 || Property(connection, named[0], check, XCB_ATOM_WINDOW) != named)
        return false;
    const xcb_atom_t request = Atom(connection, "_NET_REQUEST_FRAME_EXTENTS");
    for (quint32 supported : Property(connection, root, Atom(connection, "_NET_SUPPORTED"), XCB_ATOM_ATOM))
        if (supported == request)
            return true;
    return false;
}

}  // namespace

bool ProgramPlacesWindows()
{
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

QMargins FrameExtents(QWidget* window)
{
    if (!ProgramPlacesWindows())
        return {};
    const auto id = static_cast<xcb_window_t>(window->winId());
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    // Elsewhere the platform draws the frame itself and knows it.
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !x11)
        return window->windowHandle() ? window->windowHandle()->frameMargins() : QMargins();
    xcb_connection_t* connection = x11->connection();
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, id), nullptr);
    if (!geometry)
        return {};
    const xcb_window_t root = geometry->root;
    std::free(geometry);
    if (!ManagerAnswersFrameRequests(connection, root))
        return {};

    const xcb_atom_t extents = Atom(connection, "_NET_FRAME_EXTENTS");
    xcb_client_message_event_t request{};
    request.response_type = XCB_CLIENT_MESSAGE;
    request.format = 32;
    request.window = id;
    request.type = Atom(connection, "_NET_REQUEST_FRAME_EXTENTS");
    xcb_send_event(connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&request));
    xcb_flush(connection);

    // The answer is a property on the window; Qt reads the events, so look for it. A manager
    // that stays silent costs at most this wait, and the window is then placed without a frame.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (;;) {
        const std::vector<quint32> values = Property(connection, id, extents, XCB_ATOM_CARDINAL);
        if (values.size() == 4)
            return QMargins(int(values[0]), int(values[2]), int(values[1]), int(values[3]));
        if (std::chrono::steady_clock::now() > deadline)
            return {};
        QThread::msleep(2);
    }
}

void CentreWindow(QWidget* window, const QRect& area, const QMargins& frame)
{
    if (!ProgramPlacesWindows())
        return;
    const QSize outer = window->size().grownBy(frame);
    const QPoint corner(area.x() + (area.width() - outer.width()) / 2, area.y() + (area.height() - outer.height()) / 2);
    // The client's own place, which the window manager keeps as it frames the window.
    window->setGeometry(QRect(corner + QPoint(frame.left(), frame.top()), window->size()));
}

void BelongTo(QWidget* window, const QWidget* owner)
{
    window->winId();
    window->windowHandle()->setTransientParent(owner->window()->windowHandle());
}
