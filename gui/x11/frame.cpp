// Centring top-level windows with their frame: on X11 the last one seen, moved once if the window manager reports another.
#include "gui/x11/placement_p.h"

#include "gui/x11/x11_p.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QPointer>
#include <QRect>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>
#include <vector>

// How a window gets centred on X11 without waiting for the window manager.
//
// The frame is not known before the window maps, and asking for it (_NET_REQUEST_FRAME_EXTENTS)
// means waiting for an answer that some managers never give (fluxbox lists the request and stays
// silent) or give without listing it (i3). ICCCM's CenterGravity would let the manager centre the
// frame on the point asked for, but it does not hold: openbox puts the frame a title bar's height
// too low, icewm treats it as NorthWestGravity, i3 ignores it, and Qt writes StaticGravity into
// WM_NORMAL_HINTS at every show. What the managers keep is the client's own place (StaticGravity),
// at the map (but i3, which centres a new window itself) and on a later move, and each reports the
// frame once it has framed the window: by _NET_FRAME_EXTENTS or, where it does not set that (i3),
// by the window it put round the client. So a window is placed for the frame last seen round a
// window of this program and moved once if its own frame, when reported, needs another place.

namespace {

// A frame as a window manager reports it (device pixels), trusted only if plausible: no extent
// negative or larger than a quarter of the screen's side it lies along.
std::optional<QMargins> PlausibleFrame(qint64 left, qint64 top, qint64 right, qint64 bottom, const QSize& screen)
{
    const auto fits = [](qint64 extent, int side) { return extent >= 0 && extent <= side / 4; };
    if (!fits(left, screen.width()) || !fits(right, screen.width()) || !fits(top, screen.height()) ||
        !fits(bottom, screen.height()))
        return std::nullopt;
    return QMargins(int(left), int(top), int(right), int(bottom));
}

// The frame round a mapped client as the tree of windows shows it: the manager's outermost window.
QMargins FrameFromTree(xcb_connection_t* connection, xcb_window_t client)
{
    xcb_window_t frame = client;
    for (;;) {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, frame), nullptr);
        if (!tree)
            return {};
        const xcb_window_t parent = tree->parent;
        const bool top = parent == tree->root || parent == XCB_WINDOW_NONE;
        std::free(tree);
        if (top)
            break;
        frame = parent;
    }
    if (frame == client)
        return {};
    xcb_get_geometry_reply_t* outer = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, frame), nullptr);
    xcb_get_geometry_reply_t* inner = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, client), nullptr);
    xcb_translate_coordinates_reply_t* at = xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, client, frame, 0, 0), nullptr);
    QMargins margins;
    if (outer && inner && at) {
        const int left = at->dst_x + outer->border_width;
        const int top = at->dst_y + outer->border_width;
        margins = QMargins(left, top, outer->width + 2 * outer->border_width - inner->width - left,
                           outer->height + 2 * outer->border_width - inner->height - top);
    }
    std::free(outer);
    std::free(inner);
    std::free(at);
    return margins;
}

// The frame last seen round a window of this program, in device pixels: a manager frames the
// windows of one program alike, so it is the best guess for the next one. Only a plausible
// frame is kept (PlausibleFrame).
QMargins LastFrame;

// The size a window is to have: a fixed one even while the manager has yet to follow a resize
// (a message box takes its size in steps as it is shown).
QSize Intended(const QWidget* window)
{
    return window->minimumSize() == window->maximumSize() ? window->minimumSize() : window->size();
}

// Where the client area goes, in device pixels, for its frame (device pixels too) to stand
// centred on area; where the frame does not fit, its top-left corner stays on the area, with
// the title bar and the menu bar.
QPoint CentredClient(const QWidget* window, const QRect& area, const QMargins& frame)
{
    const qreal ratio = window->devicePixelRatioF();
    const QPointF corner = ToDevice(window, area.topLeft());
    const QSizeF room = QSizeF(area.size()) * ratio;
    const QSizeF outer =
        QSizeF(Intended(window)) * ratio + QSizeF(frame.left() + frame.right(), frame.top() + frame.bottom());
    const qreal x = std::max(corner.x(), std::floor(corner.x() + (room.width() - outer.width()) / 2));
    const qreal y = std::max(corner.y(), std::floor(corner.y() + (room.height() - outer.height()) / 2));
    return QPoint(qRound(x) + frame.left(), qRound(y) + frame.top());
}

void Centre(QWidget* window, const QRect& area, const QMargins& frame)
{
    const QPointF client = FromDevice(window, CentredClient(window, area, frame));
    window->setGeometry(QRect(client.toPoint(), Intended(window)));
}

// A window placed for a frame the manager has yet to report.
struct TPendingFrame {
    QPointer<QWidget> Window;
    QRect Area;
    bool ReadsProperty;
};

// Watches for a window's frame: _NET_FRAME_EXTENTS as it is set (before the map or,
// under fluxbox, right after it), or the window round the client at the map where the manager
// sets no such property. The events are Qt's own (it selects them on every window it makes);
// they pass on untouched.
class TFrameWatch : public QAbstractNativeEventFilter {
public:
    explicit TFrameWatch(xcb_connection_t* connection)
        : FConnection(connection), FExtents(Atoms(connection).FrameExtents)
    {
    }

    void Watch(xcb_window_t id, const TPendingFrame& pending)
    {
        std::erase_if(FPending, [](const auto& entry) { return !entry.second.Window; });
        FPending[id] = pending;
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t" || FPending.empty())
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        switch (event->response_type & 0x7f) {
        case XCB_PROPERTY_NOTIFY: {
            const auto* changed = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            if (changed->atom == FExtents && changed->state == XCB_PROPERTY_NEW_VALUE)
                FrameNotified(changed->window, false);
            break;
        }
        case XCB_MAP_NOTIFY:
            FrameNotified(reinterpret_cast<const xcb_map_notify_event_t*>(event)->window, true);
            break;
        default:
            break;
        }
        return false;
    }

private:
    void FrameNotified(xcb_window_t id, bool mapped)
    {
        const auto found = FPending.find(id);
        if (found == FPending.end())
            return;
        QMargins frame;
        if (found->second.ReadsProperty) {
            const std::vector<quint32> values = Property(FConnection, id, FExtents, XCB_ATOM_CARDINAL);
            // left, right, top, bottom, in the order EWMH gives them
            const auto notified = values.size() == 4
                                      ? PlausibleFrame(values[0], values[2], values[1], values[3],
                                                       ScreenOf(found->second))
                                      : std::nullopt;
            if (!notified)
                return;
            frame = *notified;
        } else if (mapped) {
            const QMargins tree = FrameFromTree(FConnection, id);
            const auto notified = PlausibleFrame(tree.left(), tree.top(), tree.right(), tree.bottom(),
                                                 ScreenOf(found->second));
            if (!notified)
                return;
            frame = *notified;
        } else {
            return;
        }
        const TPendingFrame pending = found->second;
        FPending.erase(found);
        LastFrame = frame;
        if (!pending.Window)
            return;
        // Where the window stands is read, not assumed, as a manager may have put it elsewhere (i3
        // centres a new window on the screen itself). The move bypasses Qt: Qt may not yet know
        // where the manager put the window, and would ignore a move to where it believes it is.
        const QPoint wanted = CentredClient(pending.Window, pending.Area, frame);
        xcb_translate_coordinates_reply_t* at = xcb_translate_coordinates_reply(
            FConnection, xcb_translate_coordinates(FConnection, id, Root(FConnection), 0, 0), nullptr);
        const bool there = at && at->dst_x == wanted.x() && at->dst_y == wanted.y();
        std::free(at);
        if (there)
            return;
        const quint32 values[] = {quint32(wanted.x()), quint32(wanted.y())};
        xcb_configure_window(FConnection, id, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
        xcb_flush(FConnection);
    }

    static QSize ScreenOf(const TPendingFrame& pending)
    {
        return pending.Window ? DeviceScreenSize(pending.Window) : QSize();
    }

    xcb_connection_t* FConnection;
    xcb_atom_t FExtents;
    std::map<xcb_window_t, TPendingFrame> FPending;
};

TFrameWatch* FrameWatch(xcb_connection_t* connection)
{
    static TFrameWatch* watch = nullptr;
    if (!watch) {
        watch = new TFrameWatch(connection);
        qGuiApp->installNativeEventFilter(watch);
    }
    return watch;
}

}  // namespace

QMargins ExpectedFrame(const QWidget* window)
{
    if (!ProgramPlacesWindows())
        return {};
    if (!X11Connection())
        return window->windowHandle() ? window->windowHandle()->frameMargins() : QMargins();
    const qreal ratio = window->devicePixelRatioF();
    return QMargins(qCeil(LastFrame.left() / ratio), qCeil(LastFrame.top() / ratio),
                    qCeil(LastFrame.right() / ratio), qCeil(LastFrame.bottom() / ratio));
}

void PlaceWindow(QWidget* window, const QRect& area)
{
    if (!ProgramPlacesWindows())
        return;
    window->winId();
    xcb_connection_t* connection = X11Connection();
    if (!connection) {
        const QMargins frame = ExpectedFrame(window);
        const qreal ratio = window->devicePixelRatioF();
        Centre(window, area,
               QMargins(qRound(frame.left() * ratio), qRound(frame.top() * ratio), qRound(frame.right() * ratio),
                        qRound(frame.bottom() * ratio)));
        return;
    }
    const TManager manager = RunningManager(connection);
    if (!manager.Running) {
        Centre(window, area, QMargins());
        return;
    }
    Centre(window, area, LastFrame);
    FrameWatch(connection)->Watch(static_cast<xcb_window_t>(window->winId()),
                                  {window, area, manager.SetsFrameExtents});
}
