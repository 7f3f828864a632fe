// Which of Qt's window systems the program asks for: what the Wayland compositor offers, asked over its socket.
#include "gui/wayland/windowsystem_p.h"

#include <QByteArray>
#include <QtGlobal>

#include <cstdint>
#include <dlfcn.h>
#include <cstring>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

namespace {

// The interfaces by which a compositor draws a client's title bar itself.
constexpr const char* ServerDecorations[] = {"zxdg_decoration_manager_v1", "org_kde_kwin_server_decoration_manager"};

// The globals the Wayland compositor at display offers, by interface name; empty where it cannot
// be asked within a second. Spoken by hand on the wire (wl_display.get_registry, then
// wl_display.sync, and the wl_registry.global events until the sync's done), so that the program
// needs no Wayland library of its own on X11.
std::vector<std::string> WaylandGlobals(const QByteArray& display)
{
    std::vector<std::string> globals;
    QByteArray path = display;
    if (!path.startsWith('/')) {
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        if (runtime.isEmpty())
            return globals;
        path = runtime + '/' + display;
    }
    sockaddr_un address{};
    if (path.size() >= int(sizeof address.sun_path))
        return globals;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), path.size());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return globals;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return globals;
    }
    // wl_display (object 1): get_registry (opcode 1) as object 2, sync (opcode 0) as object 3.
    const uint32_t request[] = {1, (12u << 16) | 1, 2, 1, (12u << 16) | 0, 3};
    if (send(fd, request, sizeof request, MSG_NOSIGNAL) != ssize_t(sizeof request)) {
        close(fd);
        return globals;
    }
    std::vector<char> data;
    bool done = false;
    while (!done) {
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, 1000) <= 0)
            break;
        char chunk[4096];
        const ssize_t got = recv(fd, chunk, sizeof chunk, 0);
        if (got <= 0)
            break;
        data.insert(data.end(), chunk, chunk + got);
        std::size_t at = 0;
        while (data.size() - at >= 8) {
            uint32_t header[2];
            std::memcpy(header, &data[at], 8);
            const std::size_t size = header[1] >> 16;
            const uint32_t opcode = header[1] & 0xffff;
            if (size < 8 || size % 4 != 0) {
                done = true;
                globals.clear();
                break;
            }
            if (data.size() - at < size)
                break;
            if (header[0] == 3) {
                done = true;  // wl_callback.done: every global has been told
            } else if (header[0] == 1 && opcode == 0) {
                done = true;  // wl_display.error
                globals.clear();
            } else if (header[0] == 2 && opcode == 0 && size >= 16) {
                // wl_registry.global: name, interface (length with its NUL, then the bytes), version
                uint32_t length;
                std::memcpy(&length, &data[at + 12], 4);
                if (length > 0 && 16 + length <= size)
                    globals.emplace_back(&data[at + 16], length - 1);
            }
            at += size;
        }
        data.erase(data.begin(), data.begin() + at);
    }
    close(fd);
    if (!done)
        globals.clear();
    return globals;
}

// Whether Qt's X11 platform would start: the X server takes a connection (XWayland's asks for
// the session's key), and Qt 6.5 and later find the cursor library their xcb plugin needs, which
// libqt6gui6 only recommends. Where it would not, Qt would try it, say why on stderr, and go on.
bool X11WouldStart(const QByteArray& display)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    void* cursor = dlopen("libxcb-cursor.so.0", RTLD_LAZY | RTLD_LOCAL);
    if (!cursor)
        return false;
    dlclose(cursor);
#endif
    xcb_connection_t* connection = xcb_connect(display.constData(), nullptr);
    const bool connected = connection && !xcb_connection_has_error(connection);
    if (connection)
        xcb_disconnect(connection);
    return connected;
}

}  // namespace

void ChooseWindowSystem()
{
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        return;
    // A socket handed over (WAYLAND_SOCKET) is for one connection only, Qt's.
    const QByteArray display = qgetenv("WAYLAND_DISPLAY");
    if (display.isEmpty() || qEnvironmentVariableIsSet("WAYLAND_SOCKET") || qEnvironmentVariableIsEmpty("DISPLAY"))
        return;
    const std::vector<std::string> globals = WaylandGlobals(display);
    if (globals.empty())
        return;
    for (const std::string& global : globals)
        for (const char* decorations : ServerDecorations)
            if (global == decorations)
                return;
    if (!X11WouldStart(qgetenv("DISPLAY")))
        return;
    // Wayland stays the fallback all the same.
    qputenv("QT_QPA_PLATFORM", "xcb;wayland");
}
