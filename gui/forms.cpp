// Forms over Qt widgets, and the application object.
#include "gui/forms.h"

#include "gui/accessible_p.h"
#include "gui/dialogs.h"
#include "gui/forms_p.h"
#include "gui/menubar_p.h"
#include "gui/placement_p.h"
#include "gui/resource_p.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <errno.h>

// ---- widgets ----------------------------------------------------------------

TClientWidget::TClientWidget(TForm& form, QWidget* parent) : QWidget(parent), FForm(form)
{
    setObjectName(QStringLiteral("ClientArea"));
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TClientWidget::paintEvent(QPaintEvent*)
{
    FForm.FitPicture();
    FForm.Paint();
    QPainter(this).drawImage(0, 0, *FForm.FPicture);
}

void TClientWidget::mousePressEvent(QMouseEvent* event)
{
    FLastPress = event->timestamp();
    MouseDown(event);
}

void TClientWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second press of a double click may come only as this event; where the platform
    // also sent it as a press, it has been handled already.
    if (event->timestamp() != FLastPress)
        MouseDown(event);
}

void TClientWidget::MouseDown(QMouseEvent* event)
{
    TMouseButton button;
    switch (event->button()) {
    case Qt::LeftButton: button = mbLeft; break;
    case Qt::RightButton: button = mbRight; break;
    case Qt::MiddleButton: button = mbMiddle; break;
    default: return;
    }
    TShiftState shift = 0;
    const Qt::KeyboardModifiers keys = event->modifiers();
    const Qt::MouseButtons buttons = event->buttons();
    if (keys & Qt::ShiftModifier) shift |= ssShift;
    if (keys & Qt::AltModifier) shift |= ssAlt;
    if (keys & Qt::ControlModifier) shift |= ssCtrl;
    if (buttons & Qt::LeftButton) shift |= ssLeft;
    if (buttons & Qt::RightButton) shift |= ssRight;
    if (buttons & Qt::MiddleButton) shift |= ssMiddle;
    Deliver(button, shift, event->position().toPoint());
}

void TClientWidget::Press(const QPoint& pos)
{
    Deliver(mbLeft, ssLeft, pos);
}

void TClientWidget::Deliver(TMouseButton button, TShiftState shift, const QPoint& pos)
{
    if (FForm.OnMouseDown)
        Application->Call([&] { FForm.OnMouseDown(&FForm, button, shift, pos.x(), pos.y()); });
}

TFormWindow::TFormWindow(TForm& form)
    : QWidget(nullptr), Bar(new TMenuBarWidget(this)), Client(new TClientWidget(form, this)), FForm(form)
{
    setAutoFillBackground(true);
    Bar->setObjectName(QStringLiteral("MenuBar"));
    QObject::connect(Bar, &TMenuBarWidget::LayoutChanged, this, [this] { FForm.Relayout(); });
}

void TFormWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::NoModifier && Bar->isVisible())
        Bar->OpenFirstSubmenu();
    else
        QWidget::keyPressEvent(event);
}

void TFormWindow::closeEvent(QCloseEvent* event)
{
    event->accept();
    if (Application->MainForm() == &FForm)
        Application->Terminate();
}

// ---- TForm ------------------------------------------------------------------

TForm::TForm(TComponent* Owner, const std::string& className, const TMethodTable& methods)
    : TComponent(Owner), FPicture(std::make_unique<QImage>())
{
    FCanvas = std::make_unique<TCanvas>(*FPicture, Font, [this] {
        FWindow->Client->update();
        emit FWindow->Client->PictureChanged(false);
    });
    Canvas = FCanvas.get();
    FWindow = std::make_unique<TFormWindow>(*this);
    SetColor(FColor);
    SetBorderIcons(biSystemMenu | biMinimize | biMaximize);
    LoadFormResource(*this, className, methods);
    FWindow->setObjectName(QString::fromStdString(Name));
    Relayout();
}

TForm::~TForm()
{
    // The widgets go first: their last events must not reach a half-destroyed form.
    FWindow.reset();
}

QWidget* TForm::Handle() const
{
    return FWindow.get();
}

std::string TForm::Caption() const
{
    return FWindow->windowTitle().toStdString();
}

void TForm::SetCaption(const std::string& caption)
{
    FWindow->setWindowTitle(QString::fromStdString(caption));
}

void TForm::SetClientWidth(int width)
{
    FClientWidth = std::max(0, width);
    Relayout();
}

void TForm::SetClientHeight(int height)
{
    FClientHeight = std::max(0, height);
    Relayout();
}

void TForm::SetColor(TColor color)
{
    FColor = color;
    QPalette palette = FWindow->palette();
    palette.setColor(QPalette::Window, ColorToQColor(color));
    FWindow->setPalette(palette);
    Invalidate();
}

void TForm::SetBorderWidth(int width)
{
    FBorderWidth = std::max(0, width);
    Relayout();
}

void TForm::SetBorderStyle(TFormBorderStyle)
{
    // Every style is a fixed-size normal window: a tool window would leave the taskbar
    // and could not be brought back once minimized.
}

void TForm::SetBorderIcons(TBorderIcons icons)
{
    Qt::WindowFlags flags = Qt::Window | Qt::WindowTitleHint | Qt::CustomizeWindowHint;
    if (icons & biSystemMenu)
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (icons & biMinimize)
        flags |= Qt::WindowMinimizeButtonHint;
    if (icons & biMaximize)
        flags |= Qt::WindowMaximizeButtonHint;
    FWindow->setWindowFlags(flags);
}

int TForm::Left() const
{
    return FWindow->x();
}

int TForm::Top() const
{
    return FWindow->y();
}

void TForm::SetBounds(int left, int top)
{
    if (ProgramPlacesWindows())
        FWindow->move(left, top);
}

void TForm::SetMenu(TMainMenu* menu)
{
    FMenu = menu;
    std::vector<QAction*> actions;
    for (int i = 0; menu && i < menu->Count(); ++i)
        actions.push_back(menu->Items(i)->Action());
    FWindow->Bar->SetItems(actions);
    FWindow->Bar->setVisible(menu != nullptr);
    Relayout();
}

void TForm::Relayout()
{
    // Menu rows, then the client area inside a band of BorderWidth pixels.
    const int width = FClientWidth + 2 * FBorderWidth;
    const int barHeight = FMenu ? FWindow->Bar->SettleRows(width) : 0;
    FWindow->Bar->setGeometry(0, 0, width, barHeight);
    FWindow->Client->setGeometry(FBorderWidth, barHeight + FBorderWidth, FClientWidth, FClientHeight);
    FWindow->setFixedSize(width, barHeight + FClientHeight + 2 * FBorderWidth);

    FitPicture();
}

void TForm::FitPicture()
{
    // Device pixels of the screen, so that a scaled desktop still gets sharp tiles.
    const qreal ratio = FWindow->devicePixelRatioF();
    const QSize size = QSize(std::max(1, FClientWidth), std::max(1, FClientHeight)) * ratio;
    if (FPicture->size() == size && FPicture->devicePixelRatio() == ratio)
        return;
    const int dpi = FWindow->logicalDpiY();
    *FPicture = QImage(size, QImage::Format_RGB32);
    FPicture->setDevicePixelRatio(ratio);
    FPicture->setDotsPerMeterX(qRound(dpi / 0.0254));
    FPicture->setDotsPerMeterY(qRound(dpi / 0.0254));
    FPicture->fill(ColorToQColor(FColor));
    Invalidate();
}

void TForm::Paint()
{
    if (!FNeedsPaint)
        return;
    FNeedsPaint = false;
    FPicture->fill(ColorToQColor(FColor));
    if (OnPaint)
        Application->Call([this] { OnPaint(this); });
}

void TForm::Invalidate()
{
    FNeedsPaint = true;
    if (FWindow) {
        FWindow->Client->update();
        emit FWindow->Client->PictureChanged(true);
    }
}

void TForm::Show()
{
    if (OnShow)
        Application->Call([this] { OnShow(this); });
    Relayout();
    if (FPosition == poDesktopCenter || FPosition == poScreenCenter) {
        const QScreen* screen = QGuiApplication::primaryScreen();
        const QRect area = FPosition == poDesktopCenter ? screen->virtualGeometry() : screen->geometry();
        CentreWindow(FWindow.get(), area, FrameExtents(FWindow.get()));
    }
    FWindow->show();
}

void TForm::Close()
{
    FWindow->close();
}

void TForm::ThrowMissing(const std::string& name) const
{
    throw Exception("form " + Name + " has no component " + name);
}

// ---- TApplication -------------------------------------------------------------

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

}  // namespace

TApplication::TApplication() : TComponent(nullptr) {}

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
        FOwnedApp = std::make_unique<QApplication>(argc, argv);
        qInstallMessageHandler(previous);
        StartupMessages = nullptr;
        for (const TStartupMessage& message : held) {
            const QByteArray category = message.category.toUtf8();
            const QMessageLogContext context(nullptr, 0, nullptr, category.constData());
            (previous ? previous : qt_message_output)(message.type, context, message.text);
        }
    }
    InstallAccessibleFactory();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/MAINICON")));
    QFile version(QStringLiteral(":/VERSIONINFO"));
    if (version.open(QIODevice::ReadOnly))
        QCoreApplication::setApplicationVersion(QString::fromUtf8(version.readAll()).trimmed());
    // The desktop entry's name: Wayland compositors find the window's icon and name by it.
    QFile id(QStringLiteral(":/APPID"));
    if (id.open(QIODevice::ReadOnly))
        QGuiApplication::setDesktopFileName(QString::fromUtf8(id.readAll()).trimmed());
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
    // may quit holding a read it never finishes); there the platform ends with the process.
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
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
    ShowError(Title, message);
}

void TApplication::Call(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const std::exception& error) {
        ShowException(error);
    } catch (...) {
        ShowException(Exception("unknown exception"));
    }
}
