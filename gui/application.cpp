// The application object and its capture of the platform's start-up messages.
#include "gui/application.h"

#include "gui/accessible/accessible_p.h"
#include "gui/forms.h"
#include "gui/handlers_p.h"
#include "gui/messagebox_p.h"
#include "gui/wayland/windowsystem_p.h"

#include <QApplication>
#include <QBackingStore>
#include <QEvent>
#include <QFile>
#include <QFont>
#include <QIcon>
#include <QScreen>
#include <QStringList>
#include <QThread>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <errno.h>
#include <fontconfig/fontconfig.h>
#include <vector>

// LeakSanitizer's check, where the build has it.
extern "C" void __lsan_do_leak_check() __attribute__((weak));

TApplication* Application = new TApplication;

namespace {

// Messages of the platform while it starts, held back so that a failed start can say
// one clear line instead of Qt's several and its abort.
struct TStartupMessage {
    QtMsgType type;
    QString category;
    QString text;
};
std::vector<TStartupMessage>* StartupMessages = nullptr;

void HoldStartupMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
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
    std::fprintf(stderr, "%s: cannot start: %s\n", program_invocation_short_name, qPrintable(reason.trimmed()));
    std::fflush(stderr);
    std::_Exit(1);
}

// Ends the program as the main form's window closes.
class TMainFormWatch : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Close)
            Application->Terminate();
        return QObject::eventFilter(watched, event);
    }
};

// Whether a window's backing store on the primary screen gives a device Qt can paint on. Asked on
// X11 only, whose screens may have any depth; the window is made, never shown.
bool CanPaintOnScreen()
{
    QWindow probe;
    probe.setSurfaceType(QSurface::RasterSurface);
    probe.create();
    QBackingStore store(&probe);
    store.resize(QSize(1, 1));
    // Where it cannot, Qt's own painter at the start of a paint says so; the answer is ours to give.
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    store.beginPaint(QRegion(0, 0, 1, 1));
    QPaintDevice* device = store.paintDevice();
    const bool paints = device && device->paintEngine();
    store.endPaint();
    qInstallMessageHandler(previous);
    return paints;
}

void DisplayException(const std::exception& error)
{
    Application->ShowException(error);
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

}  // namespace

TApplication::TApplication() : TComponent(nullptr)
{
    SetExceptionDisplay(DisplayException);
}

TApplication::~TApplication()
{
    DestroyComponents();
}

void TApplication::Initialize()
{
    if (!QApplication::instance()) {
        // Qt keeps argc and argv for the life of the application; only the program name goes in.
        static int argc = 1;
        static char* argv[] = {program_invocation_name, nullptr};
        std::vector<TStartupMessage> held;
        StartupMessages = &held;
        const QtMessageHandler previous = qInstallMessageHandler(HoldStartupMessage);
        ChooseWindowSystem();
        FOwnedApp = std::make_unique<QApplication>(argc, argv);
        qInstallMessageHandler(previous);
        StartupMessages = nullptr;
        // A platform may start with no screen at all (linuxfb without a framebuffer); its own
        // messages then run to several lines, and nothing could be shown.
        if (!QGuiApplication::primaryScreen()) {
            std::fprintf(stderr, "%s: cannot start: the %s platform has no screen to show the window on\n",
                         program_invocation_short_name, qPrintable(QGuiApplication::platformName()));
            std::fflush(stderr);
            std::_Exit(1);
        }
        // Nor can anything be shown where Qt cannot paint on the screen (an X screen of 8 bits,
        // whose visual no image format matches): it would say so for every paint, in lines
        // the player never reads, over a black window.
        if (QGuiApplication::platformName() == QLatin1String("xcb") && !CanPaintOnScreen()) {
            std::fprintf(stderr, "%s: cannot start: Qt cannot paint on this screen (%d bits a pixel)\n",
                         program_invocation_short_name, QGuiApplication::primaryScreen()->depth());
            std::fflush(stderr);
            std::_Exit(1);
        }
        for (const TStartupMessage& message : held) {
            const QByteArray category = message.category.toUtf8();
            const QMessageLogContext context(nullptr, 0, nullptr, category.constData());
            (previous ? previous : qt_message_output)(message.type, context, message.text);
        }
    }
    InstallAccessibleFactory();
    UseInterfaceFont();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/MAINICON")));
    QFile version(QStringLiteral(":/VERSIONINFO"));
    if (version.open(QIODevice::ReadOnly))
        QCoreApplication::setApplicationVersion(QString::fromUtf8(version.readAll()).trimmed());
    // The desktop entry's name: Wayland compositors find the window's icon and name by it.
    QFile id(QStringLiteral(":/APPID"));
    if (id.open(QIODevice::ReadOnly))
        QGuiApplication::setDesktopFileName(QString::fromUtf8(id.readAll()).trimmed());
}

void TApplication::SetMainForm(TForm* form)
{
    FMainForm = form;
    form->Handle()->installEventFilter(new TMainFormWatch(form->Handle()));
}

void TApplication::Run()
{
    FTerminated = false;
    if (FMainForm) {
        FMainForm->Show();
        // A handler of the first show may already have ended the program.
        if (!FTerminated)
            QApplication::exec();
    }
    FTerminated = true;
    FMainForm = nullptr;
    DestroyComponents();
    // Qt 6.4's Wayland plugin can deadlock as it closes its connection (its reading thread
    // may quit holding a read it never finishes); there the platform ends with the process, and
    // at once: the exit's destructors of Qt's globals would race that thread, which still locks
    // and signals them ("QMutex: destroying locked mutex"). A sanitized build checks its leaks
    // first, as the exit would have.
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        std::fflush(nullptr);
        if (__lsan_do_leak_check)
            __lsan_do_leak_check();
        std::_Exit(0);
    }
    FOwnedApp.reset();
}

void TApplication::Terminate()
{
    FTerminated = true;
    // Outside a running loop the request would stay pending and end the next modal box at once.
    if (QThread::currentThread()->loopLevel() > 0)
        QCoreApplication::exit(0);
}

void TApplication::ShowException(const std::exception& error)
{
    const std::string message = error.what();
    if (!QApplication::instance()) {
        std::fprintf(stderr, "%s\n", message.c_str());
        return;
    }
    RunMessageBox(Title, QMessageBox::Critical, message, mbOK, BoxOwner());
}

QWidget* TApplication::BoxOwner() const
{
    if (QWidget* active = QApplication::activeWindow())
        return active;
    if (FMainForm && FMainForm->Handle()->isVisible())
        return FMainForm->Handle();
    return nullptr;
}
