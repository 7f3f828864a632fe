// What other X clients do to the program's windows: a dialog they hide comes back, a window they destroy ends the program.
#include "gui/x11/placement_p.h"

#include "gui/x11/x11_p.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// A modal dialog blocks its transient parent, and Qt silently drops that window's mouse and key
// events. If the dialog is hidden (minimized alone, as some window managers allow, or unmapped by
// another client), the game would ignore all input. So a press, a key or the activation of the
// blocked window brings the dialog back, mapped, raised and active. With no window manager to map
// it again, it is remapped as soon as it is unmapped. The events are Qt's own, selected on every
// window it makes; they pass on untouched.
class TBoxReach : public QObject, public QAbstractNativeEventFilter {
public:
    TBoxReach(QWidget* box, const QWidget* owner) : QObject(box), FBox(box), FOwner(owner->window())
    {
        qGuiApp->installNativeEventFilter(this);
    }
    ~TBoxReach() override { qGuiApp->removeNativeEventFilter(this); }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t" || !FOwner || !FBox->isVisible())
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        const auto owner = xcb_window_t(FOwner->internalWinId());
        switch (event->response_type & 0x7f) {
        case XCB_BUTTON_PRESS:
        case XCB_KEY_PRESS:
            // A key press, a button press: the same layout up to the window it came to.
            if (reinterpret_cast<const xcb_key_press_event_t*>(event)->event == owner)
                Later(false);
            break;
        case XCB_GE_GENERIC:
            // Qt takes the pointer through XInput 2, whose presses come as generic events.
            if (IsXInputPress(event) && XInputEventWindow(event) == owner)
                Later(false);
            break;
        case XCB_FOCUS_IN: {
            const auto* focus = reinterpret_cast<const xcb_focus_in_event_t*>(event);
            if (focus->event == owner && focus->mode != XCB_NOTIFY_MODE_GRAB &&
                focus->mode != XCB_NOTIFY_MODE_UNGRAB && focus->detail != XCB_NOTIFY_DETAIL_POINTER)
                Later(false);
            break;
        }
        case XCB_UNMAP_NOTIFY:
            if (reinterpret_cast<const xcb_unmap_notify_event_t*>(event)->window ==
                xcb_window_t(FBox->internalWinId()))
                Later(true);
            break;
        default:
            break;
        }
        return false;
    }

private:
    // XI_ButtonPress of the XInput extension, and the window it came to, which its events give
    // at the same place (after the event type, the device, the time, the detail and the root).
    static constexpr quint16 XiButtonPress = 4;
    static constexpr std::size_t XiEventWindowAt = 24;

    bool IsXInputPress(const xcb_generic_event_t* event)
    {
        if (!FXInputKnown) {
            FXInputKnown = true;
            xcb_connection_t* connection = X11Connection();
            static const char name[] = "XInputExtension";
            xcb_query_extension_reply_t* reply = xcb_query_extension_reply(
                connection, xcb_query_extension(connection, sizeof name - 1, name), nullptr);
            FXInput = reply && reply->present ? reply->major_opcode : 0;
            std::free(reply);
        }
        const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
        return FXInput != 0 && generic->extension == FXInput && generic->event_type == XiButtonPress;
    }

    static xcb_window_t XInputEventWindow(const xcb_generic_event_t* event)
    {
        xcb_window_t window;
        std::memcpy(&window, reinterpret_cast<const char*>(event) + XiEventWindowAt, sizeof window);
        return window;
    }

    // After Qt has handled the event: the dialog's own closing may have unmapped it.
    void Later(bool unmapped)
    {
        FUnmapped |= unmapped;
        FBring |= !unmapped;
        if (FQueued)
            return;
        FQueued = true;
        QMetaObject::invokeMethod(this, [this] {
            const bool bring = std::exchange(FBring, false);
            const bool unmapped = std::exchange(FUnmapped, false);
            FQueued = false;
            xcb_connection_t* connection = X11Connection();
            if (!connection || !FBox->isVisible() || !(bring || (unmapped && !RunningManager(connection).Running)))
                return;
            Bring(connection);
        }, Qt::QueuedConnection);
    }

    void Bring(xcb_connection_t* connection)
    {
        const auto id = xcb_window_t(FBox->internalWinId());
        xcb_get_window_attributes_reply_t* attributes =
            xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, id), nullptr);
        // A client maps an iconic window to have it back (ICCCM 4.1.4); a window manager that
        // keeps it mapped in a hidden frame handles the activation below.
        if (attributes && attributes->map_state == XCB_MAP_STATE_UNMAPPED)
            xcb_map_window(connection, id);
        std::free(attributes);
        if (FBox->windowState() & Qt::WindowMinimized)
            FBox->setWindowState(FBox->windowState() & ~Qt::WindowMinimized);
        FBox->raise();
        FBox->activateWindow();
        // Where no manager takes _NET_ACTIVE_WINDOW, Qt gives the focus itself, stamped with the
        // time of the last event it saw; the server refuses that after another client's focus
        // change (the activation this answers), so the focus goes with the current time.
        const TAtoms& atoms = Atoms(connection);
        const std::vector<quint32> supported = Property(connection, Root(connection), atoms.Supported, XCB_ATOM_ATOM);
        if (std::find(supported.begin(), supported.end(), atoms.ActiveWindow) == supported.end()) {
            attributes =
                xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, id), nullptr);
            if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE)
                xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT, id, XCB_CURRENT_TIME);
            std::free(attributes);
        }
        xcb_flush(connection);
    }

    QWidget* FBox;
    QPointer<QWidget> FOwner;
    bool FXInputKnown = false;
    quint8 FXInput = 0;
    bool FQueued = false;
    bool FBring = false;
    bool FUnmapped = false;
};

// Ends the program when a window of it is destroyed by someone else: reparented into another
// client's window, it goes with that window. Qt would run on without it, as it is not notified
// of the loss. Qt itself destroys a window only after taking it from its QWindow, so a window
// still held by one was destroyed from outside.
class TDestroyWatch : public QAbstractNativeEventFilter {
public:
    void Watch(QWidget* window)
    {
        std::erase_if(FWindows, [](const QPointer<QWidget>& watched) { return !watched; });
        if (std::find(FWindows.begin(), FWindows.end(), window) == FWindows.end())
            FWindows.emplace_back(window);
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_DESTROY_NOTIFY)
            return false;
        const xcb_window_t gone = reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window;
        for (const QPointer<QWidget>& window : FWindows) {
            const QWindow* handle = window ? window->windowHandle() : nullptr;
            if (handle && handle->handle() && xcb_window_t(handle->winId()) == gone) {
                // As Qt ends the program when its connection to the X server breaks.
                std::fprintf(stderr, "%s: cannot go on: another X client destroyed the window\n",
                             program_invocation_short_name);
                std::fflush(stderr);
                std::exit(1);
            }
        }
        return false;
    }

private:
    std::vector<QPointer<QWidget>> FWindows;
};

}  // namespace

void KeepInReach(QWidget* box, const QWidget* owner)
{
    if (X11Connection() && owner)
        new TBoxReach(box, owner);
}

void EndWhenDestroyed(QWidget* window)
{
    if (!X11Connection())
        return;
    static TDestroyWatch* watch = nullptr;
    if (!watch) {
        watch = new TDestroyWatch;
        qGuiApp->installNativeEventFilter(watch);
    }
    watch->Watch(window);
}
