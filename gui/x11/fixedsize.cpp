// Holding a top-level window at its fixed size: no resize offered, and its size asked back when it is enlarged anyway.
#include "gui/x11/placement_p.h"

#include "gui/x11/x11_p.h"

#include <QAbstractNativeEventFilter>
#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QRect>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <QWindow>

#include <map>
#include <utility>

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
