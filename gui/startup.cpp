// The checks of a start: the platform's messages held back, a screen that can show the window, a font.
#include "gui/startup_p.h"

#include <QApplication>
#include <QBackingStore>
#include <QFile>
#include <QFont>
#include <QScreen>
#include <QStringList>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <errno.h>
#include <fontconfig/fontconfig.h>
#include <mutex>
#include <vector>

namespace {

// Messages of the platform while it starts, until the main window is known to show, held back so
// that a failed start can say one clear line instead of Qt's several and its abort. Qt may log
// from its own threads (D-Bus) meanwhile.
struct TStartupMessage {
    QtMsgType type;
    QString category;
    QString text;
};
std::mutex StartupMutex;
std::vector<TStartupMessage>* StartupMessages = nullptr;
QtMessageHandler HandlerBefore = nullptr;

void HoldStartupMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    const std::lock_guard<std::mutex> lock(StartupMutex);
    // Another thread may have waited here while the messages were released.
    if (!StartupMessages) {
        (HandlerBefore ? HandlerBefore : qt_message_output)(type, context, text);
        return;
    }
    if (type != QtFatalMsg) {
        StartupMessages->push_back({type, QString::fromUtf8(context.category ? context.category : ""), text});
        return;
    }
    // The first platform warning names the cause ("could not connect to display").
    QString reason = text;
    for (const TStartupMessage& held : *StartupMessages) {
        if (held.category.startsWith(QLatin1String("qt.qpa"))) {
            reason = held.text;
            break;
        }
    }
    // Qt's Wayland plugin gives up with its own name alone; the cause is the socket, which
    // libwayland looks for as WAYLAND_DISPLAY (wayland-0 unless set) under XDG_RUNTIME_DIR.
    const auto wayland = [](const QString& message) { return message.contains(QLatin1String("plugin \"wayland")); };
    if (wayland(text) || std::any_of(StartupMessages->begin(), StartupMessages->end(),
                                     [&](const TStartupMessage& held) { return wayland(held.text); })) {
        QString socket = qEnvironmentVariable("WAYLAND_DISPLAY", QStringLiteral("wayland-0"));
        if (!socket.startsWith(QLatin1Char('/')))
            socket = qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")
                         ? socket + QLatin1String(" (XDG_RUNTIME_DIR is not set)")
                         : qEnvironmentVariable("XDG_RUNTIME_DIR") + QLatin1Char('/') + socket;
        reason = QStringLiteral("no Wayland compositor answered at the socket ") + socket;
        for (const TStartupMessage& held : *StartupMessages)
            if (held.text.contains(QLatin1String("wl_display")))
                reason += QLatin1String(": ") + held.text.trimmed();
    }
    std::fprintf(stderr, "%s: cannot start: %s\n", program_invocation_short_name, qPrintable(reason.trimmed()));
    std::fflush(stderr);
    std::_Exit(1);
}

// Whether the window's own backing store gives a device Qt can paint on; resized as Qt resizes it
// at the first paint, so that nothing is made twice. Asked on X11 only, whose screens may have
// any depth, before the window is mapped.
bool CanPaintOn(QWidget* window)
{
    QBackingStore* store = window->backingStore();
    if (!store)
        return true;
    store->resize(window->size());
    // One device pixel, whatever the scale: below a scale of 1 a pixel of 1 x 1 rounds to none.
    const int side = int(std::ceil(1 / window->devicePixelRatioF()));
    // Where it cannot, Qt's own painter at the start of a paint says so; the answer is ours to give.
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    store->beginPaint(QRegion(0, 0, side, side));
    QPaintDevice* device = store->paintDevice();
    const bool paints = device && device->paintEngine();
    store->endPaint();
    qInstallMessageHandler(previous);
    return paints;
}

// The settings that scale the window or its text, as Qt reads them from the environment.
constexpr const char* ScaleSettings[] = {"QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_ENABLE_HIGHDPI_SCALING",
                                         "QT_SCALE_FACTOR_ROUNDING_POLICY", "QT_USE_PHYSICAL_DPI"};
constexpr const char* FontSettings[] = {"QT_FONT_DPI"};

// Those of the settings that are set, as NAME=value; where none is, the screen's own.
QString NamedSettings(bool withFont, const QScreen* screen)
{
    QStringList named;
    for (const char* name : ScaleSettings)
        if (qEnvironmentVariableIsSet(name))
            named << QStringLiteral("%1=%2").arg(QLatin1String(name), qEnvironmentVariable(name));
    for (const char* name : FontSettings)
        if (withFont && qEnvironmentVariableIsSet(name))
            named << QStringLiteral("%1=%2").arg(QLatin1String(name), qEnvironmentVariable(name));
    if (!named.isEmpty())
        return named.join(QLatin1String(", "));
    return withFont ? QStringLiteral("the screen's scale of %1 at %2 dots per inch")
                           .arg(screen->devicePixelRatio())
                           .arg(screen->logicalDotsPerInch())
                     : QStringLiteral("the screen's settings");
}

[[noreturn]] void CannotStart(const QString& reason)
{
    std::fprintf(stderr, "%s: cannot start: %s\n", program_invocation_short_name, qPrintable(reason));
    std::fflush(stderr);
    std::_Exit(1);
}

// Qt's standard options, which QGuiApplication, QApplication and the X11 platform take out of
// the command line themselves; each may also be written with two dashes.
constexpr const char* QtOptionsWithValue[] = {
    "platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry", "geometry", "qwindowicon", "icon",
    "qwindowtitle", "title", "session", "display", "name", "visual", "style", "stylesheet"};
constexpr const char* QtFlags[] = {"reverse", "testability", "dograb", "nograb", "widgetcount"};

[[noreturn]] void Refuse(const std::string& what)
{
    std::fprintf(stderr, "%s: %s (see %s --help)\n", program_invocation_short_name, what.c_str(),
                 program_invocation_short_name);
    std::fflush(stderr);
    std::exit(2);
}

// Prints to stdout and ends the program; a failed write is a failure, as in any Debian tool.
[[noreturn]] void PrintAndExit(const std::string& text)
{
    std::fputs(text.c_str(), stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "%s: write error: %s\n", program_invocation_short_name, std::strerror(errno));
        std::exit(1);
    }
    std::exit(0);
}

}  // namespace

std::vector<char*> QtArguments(int argc, char** argv, const std::string& name, const std::string& help)
{
    std::vector<char*> kept = {argc > 0 ? argv[0] : program_invocation_name};
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "-h" || argument == "--help")
            PrintAndExit(help);
        if (argument == "--version") {
            QFile version(QStringLiteral(":/VERSIONINFO"));
            const QByteArray number = version.open(QIODevice::ReadOnly) ? version.readAll().trimmed() : QByteArray();
            PrintAndExit(name + " " + number.toStdString() + "\n");
        }
        // Qt's own, with one dash or two.
        std::string option = argument.size() > 1 && argument[0] == '-' ? argument.substr(argument[1] == '-' ? 2 : 1) : "";
        const std::size_t equals = option.find('=');
        const bool valueInline = equals != std::string::npos && (option.compare(0, equals, "style") == 0 ||
                                                                 option.compare(0, equals, "stylesheet") == 0);
        bool known = valueInline;
        bool takesValue = false;
        for (const char* flag : QtFlags)
            known = known || option == flag;
        for (const char* withValue : QtOptionsWithValue)
            if (option == withValue)
                known = takesValue = true;
        if (option.empty() || !known)
            Refuse("unknown option '" + argument + "'");
        kept.push_back(argv[i]);
        if (takesValue) {
            if (i + 1 >= argc)
                Refuse("option '" + argument + "' needs a value");
            kept.push_back(argv[++i]);
        }
    }
    kept.push_back(nullptr);
    return kept;
}

std::unique_ptr<QApplication> StartPlatform(int& argc, char** argv)
{
    StartupMessages = new std::vector<TStartupMessage>;
    HandlerBefore = qInstallMessageHandler(HoldStartupMessage);
    auto app = std::make_unique<QApplication>(argc, argv);
    // A platform may start with no screen at all (linuxfb without a framebuffer); its own
    // messages then run to several lines, and nothing could be shown.
    if (!QGuiApplication::primaryScreen()) {
        std::fprintf(stderr, "%s: cannot start: the %s platform has no screen to show the window on\n",
                     program_invocation_short_name, qPrintable(QGuiApplication::platformName()));
        std::fflush(stderr);
        std::_Exit(1);
    }
    // A scale of 0, below it or not a number leaves nothing to show; Qt takes it all the same.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const qreal scale = screen->devicePixelRatio();
    if (!(scale > 0) || !std::isfinite(scale))
        CannotStart(QStringLiteral("%1 gives a scale of %2, and the window needs one above 0")
                        .arg(NamedSettings(false, screen))
                        .arg(scale));
    // A scale that leaves the screen a few pixels wide leaves no room for any window, and every
    // picture of one costs the scale squared in memory (Qt 6 on X11 takes QT_FONT_DPI for a scale too).
    constexpr int SmallestScreen = 64;
    const QSize logical = screen->geometry().size();
    if (logical.width() < SmallestScreen || logical.height() < SmallestScreen)
        CannotStart(QStringLiteral("%1 gives a scale of %2, which leaves this screen %3 x %4 pixels, under %5 a side")
                        .arg(NamedSettings(true, screen))
                        .arg(scale)
                        .arg(logical.width())
                        .arg(logical.height())
                        .arg(SmallestScreen));
    return app;
}

void ReleaseStartupMessages()
{
    std::unique_ptr<std::vector<TStartupMessage>> held;
    {
        const std::lock_guard<std::mutex> lock(StartupMutex);
        if (!StartupMessages)
            return;
        qInstallMessageHandler(HandlerBefore);
        held.reset(StartupMessages);
        StartupMessages = nullptr;
    }
    for (const TStartupMessage& message : *held) {
        const QByteArray category = message.category.toUtf8();
        const QMessageLogContext context(nullptr, 0, nullptr, category.constData());
        (HandlerBefore ? HandlerBefore : qt_message_output)(message.type, context, message.text);
    }
}

void CheckWindowCanShow(QWidget* window, int clientTop)
{
    const QScreen* screen = window->screen();
    const qreal scale = window->devicePixelRatioF();
    const QSizeF size = QSizeF(window->size()) * scale;
    const QSizeF screenSize = QSizeF(screen->geometry().size()) * scale;
    const QString at = QStringLiteral("at %1 the window would be %2 x %3 pixels")
                           .arg(NamedSettings(true, screen))
                           .arg(size.width(), 0, 'f', 0)
                           .arg(size.height(), 0, 'f', 0);
    // Below a few pixels a side nothing in it could be told apart, nor clicked.
    constexpr int Smallest = 64;
    if (size.width() < Smallest || size.height() < Smallest)
        CannotStart(QStringLiteral("%1, too small to play (under %2 a side)").arg(at).arg(Smallest));
    // A window larger than the screen stands with its top-left corner on the work area; beyond
    // that its backing store only costs memory (four bytes a pixel), up to gigabytes.
    constexpr int Screens = 4;
    if (size.width() > Screens * screenSize.width() || size.height() > Screens * screenSize.height())
        CannotStart(QStringLiteral("%1, more than %2 times this %3 x %4 screen each way")
                        .arg(at)
                        .arg(Screens)
                        .arg(screenSize.width(), 0, 'f', 0)
                        .arg(screenSize.height(), 0, 'f', 0));
    // Nor is it played where the menu bar alone is taller than the screen (its work area, which a
    // window manager may lie about, is not asked here).
    if (clientTop >= screen->geometry().height())
        CannotStart(QStringLiteral("%1, its client area %2 pixels down, below this screen's %3")
                        .arg(at)
                        .arg(clientTop * scale, 0, 'f', 0)
                        .arg(screenSize.height(), 0, 'f', 0));
    // Nor can anything be shown where Qt cannot paint on the screen (an X screen of 8 bits, whose
    // visual no image format matches): it would say so for every paint, in lines the player
    // never reads, over a black window.
    if (QGuiApplication::platformName() == QLatin1String("xcb") && !CanPaintOn(window))
        CannotStart(QStringLiteral("Qt cannot paint on this screen (%1 bits a pixel)").arg(screen->depth()));
}

// The interface's face, named by the program's record UIFONT: its first line is the face, its
// second the packages that hold it, written as a Depends field, which apt can install by.
// Qt's default is fontconfig's "sans-serif", which where no sans face is set up for it is simply
// the first font found, a monospace one on a machine with the program's font alone.
void UseInterfaceFont()
{
    QStringList record;
    QFile file(QStringLiteral(":/UIFONT"));
    if (file.open(QIODevice::ReadOnly))
        record = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    const QString face = record.value(0).trimmed();
    const QString packages = record.value(1).trimmed();
    if (!face.isEmpty()) {
        QFont font = QApplication::font();
        font.setFamilies({face});
        QApplication::setFont(font);
    }
    // With no font at all Qt draws every letter as an empty box, and says nothing of why. The
    // answer is fontconfig's: a platform may keep no font database of its own (minimal).
    const FcFontSet* fonts = FcConfigGetFonts(nullptr, FcSetSystem);
    if (!fonts || fonts->nfont == 0) {
        const QString install =
            packages.isEmpty() ? QString() : QStringLiteral(" (install them: apt-get satisfy '%1')").arg(packages);
        std::fprintf(stderr, "%s: no fonts found, so the text shows as empty boxes%s\n", program_invocation_short_name,
                     qPrintable(install));
        std::fflush(stderr);
    }
}
