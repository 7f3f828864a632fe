// Forms over Qt widgets: properties, layout, the picture of the client area and its paint.
#include "gui/forms.h"

#include "gui/accessible/accessible_p.h"
#include "gui/formwindow_p.h"
#include "gui/handlers_p.h"
#include "gui/menubar_p.h"
#include "gui/x11/placement_p.h"
#include "gui/resource_p.h"

#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QLocale>
#include <QScreen>

#include <algorithm>
#include <optional>
#include <utility>

namespace {

// Calls the form's OnExit once the watched widget loses keyboard focus, to a popup too.
class TExitWatch : public QObject {
public:
    explicit TExitWatch(TForm& form) : FForm(form) {}
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::FocusOut)
            CallHandler(FForm.OnExit, &FForm);
        return false;
    }

private:
    TForm& FForm;
};

}  // namespace

// What the client area reads of the form and the handlers its input reaches.
class TFormClient : public TClientHost {
public:
    explicit TFormClient(TForm& form) : FForm(form) {}
    const QImage& Picture() override { return FForm.PaintedPicture(); }
    const TCellGrid& Grid() const override { return FForm.AccessibleGrid; }
    bool HasCellNames() const override { return static_cast<bool>(FForm.OnCellName); }
    std::string CellName(int col, int row) const override { return FForm.OnCellName(&FForm, col, row); }
    bool HasCellDescriptions() const override { return static_cast<bool>(FForm.OnCellDescription); }
    std::string CellDescription(int col, int row) const override { return FForm.OnCellDescription(&FForm, col, row); }
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override
    {
        CallHandler(FForm.OnMouseDown, &FForm, button, shift, x, y);
    }
    void KeyDown(TKey key, TShiftState shift) override { CallHandler(FForm.OnKeyDown, &FForm, key, shift); }

private:
    TForm& FForm;
};

TForm::TForm(TComponent* Owner, const std::string& className, const TMethodTable& methods)
    : TComponent(Owner), FPicture(std::make_unique<QImage>())
{
    FCanvas = std::make_unique<TCanvas>(*FPicture, Font, [this] {
        // Not during a paint: the Invalidate that requested it has already scheduled the update.
        if (!FPainting)
            FWindow->Client->update();
    });
    Canvas = FCanvas.get();
    FClient = std::make_unique<TFormClient>(*this);
    FWindow = std::make_unique<TFormWindow>(*FClient);
    TClientWidget* client = FWindow->Client;
    FExitWatch = std::make_unique<TExitWatch>(*this);
    client->installEventFilter(FExitWatch.get());
    QObject::connect(client, &TClientWidget::FocusedCellSet, FWindow.get(), [this] {
        // After the focus event, which the accessible table sends on the same signal.
        if (!FPendingAnnouncement.empty())
            QMetaObject::invokeMethod(FWindow.get(), [this] {
                if (!FPendingAnnouncement.empty() && ClientHoldsKeys())
                    AnnouncePending();
            }, Qt::QueuedConnection);
    });
    QObject::connect(FWindow->Bar, &TMenuBarWidget::LayoutChanged, FWindow.get(), [this] { Relayout(); });
    SetColor(FColor);
    SetBorderIcons(biSystemMenu | biMinimize | biMaximize);
    ApplyFormResource(*this, className, methods);
    FWindow->setObjectName(QString::fromStdString(Name));
    Relayout();
}

TForm::~TForm()
{
    // The widgets go first: their last events must not reach a half-destroyed form.
    FExitWatch.reset();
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

void TForm::SetLanguage(const std::string& locale)
{
    // Qt's AT-SPI adaptor answers the application's GetLocale with the default locale.
    const QLocale language(QString::fromStdString(locale));
    QLocale::setDefault(language);
    FWindow->setLocale(language);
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

const QImage& TForm::PaintedPicture()
{
    FitPicture();
    Paint();
    return *FPicture;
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
    FWindow->Client->NotifyPictureRenewed();
}

void TForm::Paint()
{
    if (!FNeedsPaint)
        return;
    FNeedsPaint = false;
    FPicture->fill(ColorToQColor(FColor));
    FPainting = true;
    CallHandler(OnPaint, this);
    FPainting = false;
}

void TForm::Invalidate()
{
    FNeedsPaint = true;
    if (FWindow)
        FWindow->Client->update();
}

void TForm::SetFocusedCell(int col, int row)
{
    FWindow->Client->SetFocusedCell(col, row);
}

bool TForm::ClientHoldsKeys() const
{
    return FWindow->Client->hasFocus() && !QApplication::activePopupWidget() &&
           (!QApplication::activeModalWidget() || QApplication::activeModalWidget() == FWindow.get());
}

void TForm::TellChange(const TGridChange& change)
{
    TClientWidget* client = FWindow->Client;
    QList<QPoint> cells;
    for (const auto& [col, row] : change.Cells)
        cells << QPoint(col, row);
    const bool moved = change.FocusCol != client->FocusedCol() || change.FocusRow != client->FocusedRow();
    // The cells are read with the focus where the change leaves it.
    client->SetFocusedCell(change.FocusCol, change.FocusRow, true);
    if (!cells.isEmpty())
        client->NotifyCellsChanged(cells);
    if (change.BoxFollows)
        return;
    // An announcement still pending describes the previous state.
    const bool newsOnCell = !change.News.empty() && !Announces();
    if (!cells.isEmpty() || newsOnCell)
        client->SetNews(newsOnCell ? change.News : std::string());
    if (moved || !cells.isEmpty() || newsOnCell || change.TellFocus)
        client->SetFocusedCell(change.FocusCol, change.FocusRow);
    if (!change.News.empty() && Announces())
        Announce(change.News);
}

void TForm::Announce(const std::string& text)
{
    if (!Announces()) {
        FWindow->Client->SetNews(text);
        return;
    }
    // After a menu or a dialog, focus returning to the client area would interrupt the
    // announcement, so it waits for that focus.
    FPendingAnnouncement = text;
    if (ClientHoldsKeys())
        AnnouncePending();
}

void TForm::AnnouncePending()
{
    const std::string news = std::exchange(FPendingAnnouncement, {});
    AnnounceText(FWindow->Client, QString::fromStdString(news));
}

bool TForm::Announces()
{
    return CanAnnounce();
}

int TForm::FocusedCol() const
{
    return FWindow->Client->FocusedCol();
}

int TForm::FocusedRow() const
{
    return FWindow->Client->FocusedRow();
}

void TForm::Show()
{
    CallHandler(OnShow, this);
    Relayout();
    // The desktop and the screen are one work area here: what panels and taskbars leave free.
    std::optional<QRect> area;
    if (QGuiApplication::primaryScreen() && (FPosition == poDesktopCenter || FPosition == poScreenCenter))
        area = WorkArea(FWindow.get(), FWindow->size());
    PlaceAtFixedSize(FWindow.get(), area);
    // The client area has keyboard focus whenever the window is active.
    FWindow->Client->setFocus();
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

