// Holding a top-level window at its fixed size: no resize offered, and its size asked back when it is enlarged anyway.
#include "gui/x11/placement_p.h"

#include "gui/x11/x11_p.h"

#include <QAbstractNativeEventFilter>
#include <QElapsedTimer>
#include <QEvent>
#include <QPoint>
#include <QGuiApplication>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace {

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
    const xcb_atom_t motif = Atoms(connection).MotifWmHints;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window->winId()), motif, motif,
                        32, 5, hints);
}

// Brings a fixed-size window back to its size and place when the window manager enlarges it all
// the same: fluxbox, icewm and i3 follow another client's resize, fluxbox a maximize, and most a
// fullscreen request. It watches the platform window, which the manager resizes; the widget
// inside keeps its fixed size, and would sit in a grey field.
//
// A manager may resize in steps, in a burst, or repeatedly. The fixed size is requested again
// at most a few times a second, and once more after the resizes stop, so the window is soon
// back at its size and the program never fights the manager for ever.
class TSizeHold : public QObject {
public:
    explicit TSizeHold(QWidget* window) : QObject(window), FWindow(window), FId(xcb_window_t(window->winId()))
    {
        FSettle.setSingleShot(true);
        FSettle.setInterval(SettleMs);
        // A manager may drop a request that comes in the midst of its own change (fluxbox, going
        // fullscreen, under load), and then send nothing more: asked again while the window stays
        // enlarged, a few times, until it is seen back at its size.
        connect(&FSettle, &QTimer::timeout, this, [this] {
            if (!FUnseen && !Broken())
                return;
            Restore();
            if (++FSettleAsks < SettleAsks)
                FSettle.start();
        });
        // A place is kept only once no enlargement has followed it for a while: fluxbox reports
        // one a pixel up and left as a window goes fullscreen, and a window sent back there would
        // drift at each change.
        FKeep.setSingleShot(true);
        FKeep.setInterval(SettleMs);
        connect(&FKeep, &QTimer::timeout, this, [this] {
            if (FPlace && !FEnlarged)
                FKept = FPlace;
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
                Enlarged();
            break;
        case QEvent::Move:
        case QEvent::Resize:
            if (platform->geometry().size() != FWindow->minimumSize()) {
                if (platform->isVisible() && FSeenFixed)
                    Enlarged();
                break;
            }
            FSeenFixed = true;
            if (FEnlarged && Enlarging())
                break;
            FSettleAsks = 0;
            // Back at its size and out of the state where the manager did not put it back
            // (openbox and KWin, at times).
            if (std::exchange(FEnlarged, false) && FKept && platform->position() != *FKept) {
                FWindow->windowHandle()->setPosition(*FKept);
                break;
            }
            FPlace = platform->position();
            FKeep.start();
            break;
        default:
            break;
        }
        return false;
    }

    ~TSizeHold() override;

    // True for a configure event Qt must not see: one larger than the window's screen, which a
    // fixed-size window never requests and for which Qt would allocate a backing store (gigabytes,
    // for some sizes). Qt keeps the fixed size, so the request to restore it bypasses Qt.
    bool Refuses(const QSize& configured)
    {
        const QSize screen = DeviceScreenSize(FWindow);
        if (!Fixed() || (configured.width() <= screen.width() && configured.height() <= screen.height()))
            return false;
        FUnseen = true;
        Ask();
        return true;
    }

private:
    static constexpr int AsksPerSecond = 4;
    static constexpr int SettleMs = 300;
    static constexpr int SettleAsks = 10;

    bool Fixed() const { return FWindow->minimumSize() == FWindow->maximumSize(); }

    bool Broken() const
    {
        const QWindow* platform = FWindow->windowHandle();
        return platform && Fixed() && platform->isVisible() &&
               (platform->geometry().size() != FWindow->minimumSize() ||
                (platform->windowStates() & (Qt::WindowMaximized | Qt::WindowFullScreen)));
    }

    // Whether the server has the window maximized or fullscreen, which Qt's record may miss.
    bool Enlarging() const
    {
        if (xcb_connection_t* connection = X11Connection()) {
            const TAtoms& atoms = Atoms(connection);
            const std::vector<quint32> states = Property(connection, FId, atoms.WmState, XCB_ATOM_ATOM);
            return std::any_of(states.begin(), states.end(), [&](quint32 state) {
                return state == atoms.Fullscreen || state == atoms.MaximizedVert || state == atoms.MaximizedHorz;
            });
        }
        return FWindow->windowHandle()->windowStates() & (Qt::WindowMaximized | Qt::WindowFullScreen);
    }

    void Enlarged()
    {
        FEnlarged = true;
        FPlace.reset();
        Ask();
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

    // Only the size is restored here: a manager mostly puts the window back where it stood as an
    // enlarging state ends, and the event filter moves it to its kept place where one did not.
    void Restore()
    {
        if (FQueued)
            return;
        FQueued = true;
        QTimer::singleShot(0, FWindow, [this] {
            FQueued = false;
            xcb_connection_t* connection = X11Connection();
            if (connection ? LeaveEnlargingStates(connection) : LeaveEnlargingStates())
                return;
            const bool unseen = std::exchange(FUnseen, false);
            if (!unseen && FWindow->windowHandle()->geometry().size() == FWindow->minimumSize())
                return;
            if (connection) {
                const QSize size = (QSizeF(FWindow->minimumSize()) * FWindow->devicePixelRatioF()).toSize();
                const quint32 values[] = {quint32(size.width()), quint32(size.height())};
                xcb_configure_window(connection, FId, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
                xcb_flush(connection);
            } else {
                FWindow->windowHandle()->resize(FWindow->minimumSize());
            }
        });
    }

    // Asks the manager to take the window out of a maximized or fullscreen state it is in, as the
    // server has it: Qt's own record of the states may miss one set again after Qt left it.
    // True where there was one.
    bool LeaveEnlargingStates(xcb_connection_t* connection) const
    {
        const TAtoms& atoms = Atoms(connection);
        const std::vector<quint32> states = Property(connection, FId, atoms.WmState, XCB_ATOM_ATOM);
        bool left = false;
        for (const xcb_atom_t state : {atoms.Fullscreen, atoms.MaximizedVert, atoms.MaximizedHorz}) {
            if (std::find(states.begin(), states.end(), state) == states.end())
                continue;
            // EWMH: action 0 removes, from a normal application (source 1).
            xcb_client_message_event_t message{};
            message.response_type = XCB_CLIENT_MESSAGE;
            message.format = 32;
            message.window = FId;
            message.type = atoms.WmState;
            message.data.data32[0] = 0;
            message.data.data32[1] = state;
            message.data.data32[3] = 1;
            xcb_send_event(connection, 0, Root(connection),
                           XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                           reinterpret_cast<const char*>(&message));
            left = true;
        }
        if (left)
            xcb_flush(connection);
        return left;
    }

    bool LeaveEnlargingStates() const
    {
        const Qt::WindowStates enlarging = Qt::WindowMaximized | Qt::WindowFullScreen;
        if (!(FWindow->windowHandle()->windowStates() & enlarging))
            return false;
        FWindow->setWindowState(FWindow->windowState() & ~enlarging);
        return true;
    }

    QWidget* FWindow;
    xcb_window_t FId;
    // Seen at its fixed size once: an enlargement before that is the window being laid out.
    bool FSeenFixed = false;
    // Enlarged since it was last at its fixed size; the place it had then, and the one kept.
    bool FEnlarged = false;
    std::optional<QPoint> FPlace;
    std::optional<QPoint> FKept;
    QTimer FKeep;
    QTimer FSettle;
    QElapsedTimer FSecond;
    int FAsked = 0;
    // Asks after the events stopped, since the window was last seen at its size.
    int FSettleAsks = 0;
    bool FQueued = false;
    // A size Qt was not shown is on the server.
    bool FUnseen = false;
};

// Passes each fixed-size window's configure events to its TSizeHold before Qt sees them.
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
