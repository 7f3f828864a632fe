// Placing top-level windows: centred on the work area with their frame, and held at their fixed size.
#include "gui/placement_p.h"

#include <QAbstractNativeEventFilter>
#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QRect>
#include <QScreen>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <QWindow>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>
#include <optional>
#include <vector>

#include <xcb/xcb.h>

// How a window gets centred on X11 without waiting for the window manager.
//
// The frame is not known before the window maps, and asking for it (_NET_REQUEST_FRAME_EXTENTS)
// means waiting for an answer that some managers never give (fluxbox lists the request and stays
// silent) or give without listing it (i3). ICCCM's CenterGravity would let the manager centre the
// frame on the point asked for, but it does not hold: openbox puts the frame a title bar's height
// too low, icewm treats it as NorthWestGravity, i3 ignores it, and Qt writes StaticGravity into
// WM_NORMAL_HINTS at every show. What the managers keep is the client's own place (StaticGravity),
// at the map (but i3, which centres a new window itself) and on a later move, and each tells the
// frame once it has framed the window: by _NET_FRAME_EXTENTS or, where it does not set that (i3),
// by the window it put round the client. So a window is placed for the frame last seen round a
// window of this program and, when its own frame is told and the window does not stand where that
// frame needs it, moved once.

namespace {

xcb_connection_t* X11Connection()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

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

xcb_window_t Root(xcb_connection_t* connection)
{
    return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

struct TManager {
    bool Running = false;
    bool SetsFrameExtents = false;
};

// A window manager is running when the window it names on the root names itself again.
TManager RunningManager(xcb_connection_t* connection)
{
    const xcb_window_t root = Root(connection);
    const xcb_atom_t check = Atom(connection, "_NET_SUPPORTING_WM_CHECK");
    const std::vector<quint32> named = Property(connection, root, check, XCB_ATOM_WINDOW);
    TManager manager;
    if (named.size() != 1 || Property(connection, named[0], check, XCB_ATOM_WINDOW) != named)
        return manager;
    manager.Running = true;
    const xcb_atom_t extents = Atom(connection, "_NET_FRAME_EXTENTS");
    for (quint32 supported : Property(connection, root, Atom(connection, "_NET_SUPPORTED"), XCB_ATOM_ATOM))
        manager.SetsFrameExtents |= supported == extents;
    return manager;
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

// The frame last told round a window of this program, in device pixels: a manager frames the
// windows of one program alike, so it is the best guess for the next one. Only a plausible
// frame is kept (PlausibleFrame).
QMargins LastFrame;

// The size of a window's screen in device pixels, the measure of what a manager may say of it.
QSize DeviceScreenSize(const QWidget* window)
{
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    return screen ? (QSizeF(screen->geometry().size()) * window->devicePixelRatioF()).toSize() : QSize();
}

// A point of the window's screen, from logical to device pixels and back; Qt keeps a screen's
// top-left corner where it is and scales from there.
QPointF ToDevice(const QWidget* window, const QPointF& point)
{
    const QPointF origin = window->screen() ? QPointF(window->screen()->geometry().topLeft()) : QPointF();
    return origin + (point - origin) * window->devicePixelRatioF();
}

QPointF FromDevice(const QWidget* window, const QPointF& point)
{
    const QPointF origin = window->screen() ? QPointF(window->screen()->geometry().topLeft()) : QPointF();
    return origin + (point - origin) / window->devicePixelRatioF();
}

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

// A window placed for a frame that the manager has yet to tell.
struct TUntold {
    QPointer<QWidget> Window;
    QRect Area;
    bool ReadsProperty;
};

// Sees the manager tell a window's frame: _NET_FRAME_EXTENTS as it is set (before the map or,
// under fluxbox, right after it), or the window round the client at the map where the manager
// sets no such property. The events are Qt's own (it selects them on every window it makes);
// they pass on untouched.
class TFrameWatch : public QAbstractNativeEventFilter {
public:
    explicit TFrameWatch(xcb_connection_t* connection)
        : FConnection(connection), FExtents(Atom(connection, "_NET_FRAME_EXTENTS"))
    {
    }

    void Watch(xcb_window_t id, const TUntold& untold)
    {
        std::erase_if(FUntold, [](const auto& entry) { return !entry.second.Window; });
        FUntold[id] = untold;
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t" || FUntold.empty())
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        switch (event->response_type & 0x7f) {
        case XCB_PROPERTY_NOTIFY: {
            const auto* changed = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            if (changed->atom == FExtents && changed->state == XCB_PROPERTY_NEW_VALUE)
                Told(changed->window, false);
            break;
        }
        case XCB_MAP_NOTIFY:
            Told(reinterpret_cast<const xcb_map_notify_event_t*>(event)->window, true);
            break;
        default:
            break;
        }
        return false;
    }

private:
    void Told(xcb_window_t id, bool mapped)
    {
        const auto found = FUntold.find(id);
        if (found == FUntold.end())
            return;
        QMargins frame;
        if (found->second.ReadsProperty) {
            const std::vector<quint32> values = Property(FConnection, id, FExtents, XCB_ATOM_CARDINAL);
            // left, right, top, bottom, in the order EWMH gives them
            const auto told = values.size() == 4
                                  ? PlausibleFrame(values[0], values[2], values[1], values[3],
                                                   ScreenOf(found->second))
                                  : std::nullopt;
            if (!told)
                return;
            frame = *told;
        } else if (mapped) {
            const QMargins tree = FrameFromTree(FConnection, id);
            const auto told = PlausibleFrame(tree.left(), tree.top(), tree.right(), tree.bottom(),
                                             ScreenOf(found->second));
            if (!told)
                return;
            frame = *told;
        } else {
            return;
        }
        const TUntold untold = found->second;
        FUntold.erase(found);
        LastFrame = frame;
        if (!untold.Window)
            return;
        // Where the window stands is read, not assumed, as a manager may have put it elsewhere (i3
        // centres a new window on the screen itself). The move goes straight out: Qt may not yet
        // have heard where the manager put the window, and would take a move there for none.
        const QPoint wanted = CentredClient(untold.Window, untold.Area, frame);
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

    static QSize ScreenOf(const TUntold& untold)
    {
        return untold.Window ? DeviceScreenSize(untold.Window) : QSize();
    }

    xcb_connection_t* FConnection;
    xcb_atom_t FExtents;
    std::map<xcb_window_t, TUntold> FUntold;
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

// The Motif hints window managers read: what the user may do with a window, what its frame shows.
enum : quint32 {
    MwmHintsFunctions = 1u << 0,
    MwmHintsDecorations = 1u << 1,
    MwmFuncMove = 1u << 2,
    MwmFuncMinimize = 1u << 3,
    MwmFuncClose = 1u << 5,
    MwmDecorBorder = 1u << 1,
    MwmDecorTitle = 1u << 3,
    MwmDecorMenu = 1u << 4,
    MwmDecorMinimize = 1u << 5,
};

// Qt offers every titled window for resizing, with resize handles on its frame; a window of a
// fixed size may only be moved, minimized where it has that button, and closed. Qt writes these
// hints when the window's flags change, never at the show, so they hold once written here.
void DenyResize(xcb_connection_t* connection, QWidget* window)
{
    const bool minimize = window->windowFlags() & Qt::WindowMinimizeButtonHint;
    const quint32 hints[5] = {MwmHintsFunctions | MwmHintsDecorations,
                              MwmFuncMove | MwmFuncClose | (minimize ? MwmFuncMinimize : 0u),
                              MwmDecorBorder | MwmDecorTitle | MwmDecorMenu | (minimize ? MwmDecorMinimize : 0u), 0,
                              0};
    const xcb_atom_t motif = Atom(connection, "_MOTIF_WM_HINTS");
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window->winId()), motif, motif,
                        32, 5, hints);
}

// Brings a fixed-size window back to its size and place when the window manager enlarges it all
// the same: fluxbox, icewm and i3 follow another client's resize, fluxbox a maximize, and most a
// fullscreen request. It watches the platform window, which the manager resizes; the widget
// inside keeps its fixed size, and would sit in a grey field.
//
// A manager may resize in steps, or in a storm, or insist: the size is asked back at once a few
// times a second at most, and once more when the resizes have stopped for a while, so that it is
// back soon after any burst and never fought over for ever.
class TSizeHold : public QObject {
public:
    explicit TSizeHold(QWidget* window) : QObject(window), FWindow(window), FId(xcb_window_t(window->winId()))
    {
        FSettle.setSingleShot(true);
        FSettle.setInterval(SettleMs);
        connect(&FSettle, &QTimer::timeout, this, [this] {
            if (FUnseen || Broken())
                Restore();
        });
    }

    bool eventFilter(QObject*, QEvent* event) override
    {
        const QWindow* platform = FWindow->windowHandle();
        if (!platform || !Fixed())
            return false;
        switch (event->type()) {
        case QEvent::WindowStateChange:
            if (platform->windowStates() & (Qt::WindowMaximized | Qt::WindowFullScreen))
                Ask();
            break;
        case QEvent::Move:
        case QEvent::Resize:
            if (platform->geometry().size() == FWindow->minimumSize())
                FKept = platform->geometry();
            else if (platform->isVisible() && !FKept.isNull())
                Ask();
            break;
        default:
            break;
        }
        return false;
    }

    ~TSizeHold() override;

    // True for a configure event Qt is not to see: one at a size larger than the window's screen,
    // which a fixed-size window never asks for and Qt would make a backing store for (gigabytes,
    // for some sizes). Qt's idea of the window's size stays the fixed one, so the size is asked
    // back past Qt.
    bool Refuses(const QSize& told)
    {
        const QSize screen = DeviceScreenSize(FWindow);
        if (!Fixed() || (told.width() <= screen.width() && told.height() <= screen.height()))
            return false;
        FUnseen = true;
        Ask();
        return true;
    }

private:
    static constexpr int AsksPerSecond = 4;
    static constexpr int SettleMs = 300;

    bool Fixed() const { return FWindow->minimumSize() == FWindow->maximumSize(); }

    bool Broken() const
    {
        const QWindow* platform = FWindow->windowHandle();
        return platform && Fixed() && platform->isVisible() &&
               (platform->geometry().size() != FWindow->minimumSize() ||
                (platform->windowStates() & (Qt::WindowMaximized | Qt::WindowFullScreen)));
    }

    // At once while this second's asks last; in any case again once the burst is over.
    void Ask()
    {
        FSettle.start();
        if (!FSecond.isValid() || FSecond.hasExpired(1000)) {
            FSecond.start();
            FAsked = 0;
        }
        if (FAsked < AsksPerSecond && !FQueued) {
            ++FAsked;
            Restore();
        }
    }

    void Restore()
    {
        if (FQueued)
            return;
        FQueued = true;
        QTimer::singleShot(0, FWindow, [this] {
            FQueued = false;
            if (std::exchange(FUnseen, false)) {
                if (xcb_connection_t* connection = X11Connection()) {
                    const QSize size = (QSizeF(FWindow->minimumSize()) * FWindow->devicePixelRatioF()).toSize();
                    const quint32 values[] = {quint32(size.width()), quint32(size.height())};
                    xcb_configure_window(connection, FId, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
                    xcb_flush(connection);
                }
            }
            FWindow->setWindowState(FWindow->windowState() & ~(Qt::WindowMaximized | Qt::WindowFullScreen));
            if (!FKept.isNull())
                FWindow->windowHandle()->setGeometry(QRect(FKept.topLeft(), FWindow->minimumSize()));
        });
    }

    QWidget* FWindow;
    xcb_window_t FId;
    QRect FKept;
    QTimer FSettle;
    QElapsedTimer FSecond;
    int FAsked = 0;
    bool FQueued = false;
    // A size Qt was not shown is on the server.
    bool FUnseen = false;
};

// Shows each held window's configure events to its hold before Qt sees them.
class TConfigureGuard : public QAbstractNativeEventFilter {
public:
    void Hold(xcb_window_t id, TSizeHold* hold) { FHeld[id] = hold; }
    void Release(xcb_window_t id, const TSizeHold* hold)
    {
        const auto found = FHeld.find(id);
        if (found != FHeld.end() && found->second == hold)
            FHeld.erase(found);
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t" || FHeld.empty())
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_CONFIGURE_NOTIFY)
            return false;
        const auto* configure = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
        const auto found = FHeld.find(configure->window);
        return found != FHeld.end() && found->second->Refuses(QSize(configure->width, configure->height));
    }

private:
    std::map<xcb_window_t, TSizeHold*> FHeld;
};

TConfigureGuard* ConfigureGuard()
{
    static TConfigureGuard* guard = nullptr;
    if (!guard && X11Connection()) {
        guard = new TConfigureGuard;
        qGuiApp->installNativeEventFilter(guard);
    }
    return guard;
}

TSizeHold::~TSizeHold()
{
    if (TConfigureGuard* guard = ConfigureGuard())
        guard->Release(FId, this);
}

}  // namespace

std::optional<QMargins> PlausibleFrame(qint64 left, qint64 top, qint64 right, qint64 bottom, const QSize& screen)
{
    const auto fits = [](qint64 extent, int side) { return extent >= 0 && extent <= side / 4; };
    if (!fits(left, screen.width()) || !fits(right, screen.width()) || !fits(top, screen.height()) ||
        !fits(bottom, screen.height()))
        return std::nullopt;
    return QMargins(int(left), int(top), int(right), int(bottom));
}

QRect PlausibleArea(const QRect& workArea, const QRect& screen, const QSize& outer)
{
    const QRect area = workArea & screen;
    if (area.isEmpty())
        return screen;
    const bool screenHolds = outer.width() <= screen.width() && outer.height() <= screen.height();
    const bool areaHolds = outer.width() <= area.width() && outer.height() <= area.height();
    return screenHolds && !areaHolds ? screen : area;
}

QRect WorkArea(const QWidget* window, const QSize& size)
{
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    const QMargins frame = ExpectedFrame(window);
    const QSize outer = size.grownBy(frame);
    return PlausibleArea(screen->availableGeometry(), screen->geometry(), outer);
}

bool ProgramPlacesWindows()
{
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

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

void KeepFixedSize(QWidget* window)
{
    window->winId();
    if (xcb_connection_t* connection = X11Connection())
        DenyResize(connection, window);
    static const char* const held = "size_hold_installed";
    if (!window->property(held).toBool()) {
        window->setProperty(held, true);
        auto* hold = new TSizeHold(window);
        window->windowHandle()->installEventFilter(hold);
        if (TConfigureGuard* guard = ConfigureGuard())
            guard->Hold(static_cast<xcb_window_t>(window->winId()), hold);
    }
}

void BelongTo(QWidget* window, const QWidget* owner)
{
    window->winId();
    window->windowHandle()->setTransientParent(owner->window()->windowHandle());
}
