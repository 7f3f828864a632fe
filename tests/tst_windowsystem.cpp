// The window system the program asks Qt for, against a fake Wayland compositor on a socket of the test's own.
#include "gui/wayland/windowsystem_p.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstdint>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// What the fake compositor sends once it has read the client's two requests.
struct TReply {
    std::vector<std::string> globals;  // announced in wl_registry.global events
    bool error = false;                // a wl_display.error instead of the sync's done
    bool silent = false;               // nothing at all
    bool malformed = false;            // a message whose size is shorter than its header
    bool byteByByte = false;           // every byte in a write of its own
};

void Put(std::vector<char>& out, uint32_t word)
{
    const char* bytes = reinterpret_cast<const char*>(&word);
    out.insert(out.end(), bytes, bytes + 4);
}

// The bytes of the reply, as libwayland's wire format has them (host byte order, 32-bit words).
std::vector<char> Encode(const TReply& reply)
{
    std::vector<char> out;
    if (reply.malformed) {
        Put(out, 2);
        Put(out, 4u << 16);
        return out;
    }
    uint32_t name = 1;
    for (const std::string& global : reply.globals) {
        const uint32_t length = global.size() + 1;
        const uint32_t padded = (length + 3) / 4 * 4;
        Put(out, 2);                                  // wl_registry
        Put(out, ((20 + padded) << 16) | 0);          // global
        Put(out, name++);
        Put(out, length);
        std::string text = global;
        text.resize(padded, '\0');
        out.insert(out.end(), text.begin(), text.end());
        Put(out, 1);
    }
    if (reply.error) {
        Put(out, 1);                                  // wl_display
        Put(out, (24u << 16) | 0);                    // error: object, code, message ""
        Put(out, 1);
        Put(out, 0);
        Put(out, 1);
        Put(out, 0);
    } else {
        Put(out, 3);                                  // wl_callback
        Put(out, (12u << 16) | 0);                    // done
        Put(out, 1);
    }
    return out;
}

class TFakeCompositor {
public:
    TFakeCompositor(const QString& path, const TReply& reply) : FReply(reply)
    {
        FListener = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, qPrintable(path), sizeof address.sun_path - 1);
        bind(FListener, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        listen(FListener, 1);
        FThread = std::thread([this] { Serve(); });
    }
    ~TFakeCompositor()
    {
        FThread.join();
        close(FListener);
    }
    // The client's requests as read: get_registry and sync, 24 bytes.
    std::vector<char> Requests;

private:
    void Serve()
    {
        const int client = accept(FListener, nullptr, nullptr);
        if (client < 0)
            return;
        char buffer[24];
        std::size_t got = 0;
        while (got < sizeof buffer) {
            const ssize_t n = recv(client, buffer + got, sizeof buffer - got, 0);
            if (n <= 0)
                break;
            got += n;
        }
        Requests.assign(buffer, buffer + got);
        if (!FReply.silent) {
            const std::vector<char> out = Encode(FReply);
            if (FReply.byteByByte) {
                for (char byte : out)
                    send(client, &byte, 1, MSG_NOSIGNAL);
            } else {
                send(client, out.data(), out.size(), MSG_NOSIGNAL);
            }
        }
        // The client closes first: then this end's reads see the end of the stream.
        char rest;
        while (recv(client, &rest, 1, 0) > 0) {
        }
        close(client);
    }
    TReply FReply;
    int FListener = -1;
    std::thread FThread;
};

}  // namespace

class TestWindowSystem : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void choice_data();
    void choice();
    void userPlatformStands();
    void noCompositor();

private:
    QByteArray FDisplay;
};

void TestWindowSystem::initTestCase()
{
    // The X server tests/testenv --xvfb gives the test.
    FDisplay = qgetenv("DISPLAY");
    QVERIFY2(!FDisplay.isEmpty(), "no X server: run under tests/testenv --xvfb");
}

void TestWindowSystem::init()
{
    qunsetenv("QT_QPA_PLATFORM");
    qunsetenv("WAYLAND_SOCKET");
    qputenv("DISPLAY", FDisplay);
}

void TestWindowSystem::cleanup()
{
    qunsetenv("QT_QPA_PLATFORM");
    qunsetenv("WAYLAND_DISPLAY");
    qunsetenv("DISPLAY");
}

void TestWindowSystem::choice_data()
{
    QTest::addColumn<QStringList>("globals");
    QTest::addColumn<int>("kind");  // 0 plain, 1 error, 2 silent, 3 malformed, 4 byte by byte
    QTest::addColumn<QByteArray>("display");  // "" for the test's X server
    QTest::addColumn<QByteArray>("platform");
    const QStringList mutter{"wl_compositor", "wl_shm", "xdg_wm_base", "wl_seat", "zwp_text_input_manager_v3"};
    const QByteArray ours;
    QTest::newRow("no server-side decorations (mutter)") << mutter << 0 << ours << QByteArray("xcb;wayland");
    QTest::newRow("the same, told a byte at a time") << mutter << 4 << ours << QByteArray("xcb;wayland");
    QTest::newRow("no X display: Wayland") << mutter << 0 << QByteArray("none") << QByteArray();
    QTest::newRow("an X display that takes no connection")
        << mutter << 0 << QByteArray(":9999") << QByteArray();
    QTest::newRow("xdg-decoration (sway, KWin)")
        << (mutter + QStringList{"zxdg_decoration_manager_v1"}) << 0 << ours << QByteArray();
    QTest::newRow("KDE's server decorations")
        << (mutter + QStringList{"org_kde_kwin_server_decoration_manager"}) << 0 << ours << QByteArray();
    QTest::newRow("a name that only begins like one")
        << (mutter + QStringList{"zxdg_decoration_manager_v1x"}) << 0 << ours << QByteArray("xcb;wayland");
    QTest::newRow("an error instead of the answer") << mutter << 1 << ours << QByteArray();
    QTest::newRow("no answer") << mutter << 2 << ours << QByteArray();
    QTest::newRow("a malformed message") << mutter << 3 << ours << QByteArray();
}

void TestWindowSystem::choice()
{
    QFETCH(QStringList, globals);
    QFETCH(int, kind);
    QFETCH(QByteArray, display);
    const bool hasDisplay = display != "none";
    QFETCH(QByteArray, platform);
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    TReply reply;
    for (const QString& global : globals)
        reply.globals.push_back(global.toStdString());
    reply.error = kind == 1;
    reply.silent = kind == 2;
    reply.malformed = kind == 3;
    reply.byteByByte = kind == 4;
    if (!hasDisplay)
        qunsetenv("DISPLAY");
    else if (!display.isEmpty())
        qputenv("DISPLAY", display);
    // A name relative to XDG_RUNTIME_DIR, as sessions give it.
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    qputenv("WAYLAND_DISPLAY", "wayland-test");
    {
        TFakeCompositor compositor(runtime.filePath(QStringLiteral("wayland-test")), reply);
        ChooseWindowSystem();
        if (hasDisplay) {
            // get_registry as object 2, then sync as object 3, on wl_display.
            const uint32_t expected[] = {1, (12u << 16) | 1, 2, 1, (12u << 16) | 0, 3};
            QCOMPARE(compositor.Requests.size(), sizeof expected);
            QVERIFY(std::memcmp(compositor.Requests.data(), expected, sizeof expected) == 0);
        } else {
            // Never asked: the fake one's accept is ended by a connection of the test's own.
            const int unblock = socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::strncpy(address.sun_path, qPrintable(runtime.filePath(QStringLiteral("wayland-test"))),
                         sizeof address.sun_path - 1);
            ::connect(unblock, reinterpret_cast<const sockaddr*>(&address), sizeof address);
            const char nothing[24] = {};
            send(unblock, nothing, sizeof nothing, MSG_NOSIGNAL);
            close(unblock);
        }
    }
    QCOMPARE(qgetenv("QT_QPA_PLATFORM"), platform);
}

void TestWindowSystem::userPlatformStands()
{
    QTemporaryDir runtime;
    qputenv("QT_QPA_PLATFORM", "wayland");
    qputenv("WAYLAND_DISPLAY", QFile::encodeName(runtime.filePath(QStringLiteral("absent"))));
    ChooseWindowSystem();
    QCOMPARE(qgetenv("QT_QPA_PLATFORM"), QByteArray("wayland"));
}

void TestWindowSystem::noCompositor()
{
    // A socket name where nothing listens, given as a path, as WAYLAND_DISPLAY may be.
    QTemporaryDir runtime;
    qputenv("WAYLAND_DISPLAY", QFile::encodeName(runtime.filePath(QStringLiteral("absent"))));
    ChooseWindowSystem();
    QVERIFY(!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"));
}

QTEST_GUILESS_MAIN(TestWindowSystem)
#include "tst_windowsystem.moc"
