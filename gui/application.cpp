// The application object: starts the platform, owns and runs the forms, shows what handlers throw.
#include "gui/application.h"

#include "gui/accessible/accessible_p.h"
#include "gui/forms.h"
#include "gui/handlers_p.h"
#include "gui/messagebox_p.h"
#include "gui/startup_p.h"
#include "gui/wayland/windowsystem_p.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QThread>

#include <cstdio>
#include <errno.h>
#include <png.h>

// LeakSanitizer's check, where the build has it.
extern "C" void __lsan_do_leak_check() __attribute__((weak));

TApplication* Application = new TApplication;

namespace {

// Ends the program as the main form's window closes; before it first shows, checks that it can
// be played on the screen.
class TMainFormWatch : public QObject {
public:
    explicit TMainFormWatch(TForm* form) : QObject(form->Handle()), FForm(form) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Close)
            Application->Terminate();
        if (event->type() == QEvent::Show && !FShown) {
            FShown = true;
            QWidget* window = FForm->Handle();
            CheckWindowCanShow(window, window->height() - FForm->BorderWidth() - FForm->ClientHeight());
            ReleaseStartupMessages();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    TForm* FForm;
    bool FShown = false;
};

void DisplayException(const std::exception& error)
{
    Application->ShowException(error);
}

// A PNG record read by libpng itself (which Qt's own reader uses too): Qt's reader first lists
// every image plugin installed, at a cost that grows with them. A null image where it is no PNG.
QImage ReadPng(const QString& name)
{
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = file.readAll();
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, data.constData(), std::size_t(data.size())))
        return {};
    // QImage's ARGB32 is one 32-bit word a pixel, alpha in the high byte, not premultiplied.
    png.format = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? PNG_FORMAT_BGRA : PNG_FORMAT_ARGB;
    QImage image(int(png.width), int(png.height), QImage::Format_ARGB32);
    if (image.isNull() ||
        !png_image_finish_read(&png, nullptr, image.bits(), png_int_32(image.bytesPerLine()), nullptr)) {
        png_image_free(&png);
        return {};
    }
    return image;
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
        // Without a command line read, only the program's name goes in.
        if (FArguments.empty())
            FArguments = {program_invocation_name, nullptr};
        FArgumentCount = int(FArguments.size()) - 1;
        ChooseWindowSystem();
        FOwnedApp = StartPlatform(FArgumentCount, FArguments.data());
    }
    InstallAccessibleFactory();
    UseInterfaceFont();
    // The record is a PNG: read as one, without asking the MIME database and the image plugins.
    QApplication::setWindowIcon(QIcon(QPixmap::fromImage(ReadPng(QStringLiteral(":/MAINICON")))));
    QFile version(QStringLiteral(":/VERSIONINFO"));
    if (version.open(QIODevice::ReadOnly))
        QCoreApplication::setApplicationVersion(QString::fromUtf8(version.readAll()).trimmed());
    // The desktop entry's name: Wayland compositors find the window's icon and name by it.
    QFile id(QStringLiteral(":/APPID"));
    if (id.open(QIODevice::ReadOnly))
        QGuiApplication::setDesktopFileName(QString::fromUtf8(id.readAll()).trimmed());
}

void TApplication::ReadCommandLine(int argc, char** argv, const TCommandLine& words)
{
    FArguments = QtArguments(argc, argv, words.Name, words.Help);
}

void TApplication::SetMainForm(TForm* form)
{
    FMainForm = form;
    form->Handle()->installEventFilter(new TMainFormWatch(form));
}

void TApplication::Run()
{
    FTerminated = false;
    if (FMainForm) {
        FMainForm->Show();
        ReleaseStartupMessages();
        // A handler of the first show may already have ended the program.
        if (!FTerminated)
            QApplication::exec();
    }
    FTerminated = true;
    FMainForm = nullptr;
    ReleaseStartupMessages();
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
    ReleaseStartupMessages();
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
