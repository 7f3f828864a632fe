// The window of a form and its client area, over Qt widgets.
#include "gui/formwindow_p.h"

#include "gui/menubar_p.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {

// The library's shift state: the modifier keys held, and for a mouse event the buttons held.
TShiftState ShiftState(Qt::KeyboardModifiers keys, Qt::MouseButtons buttons = Qt::NoButton)
{
    TShiftState shift = 0;
    if (keys & Qt::ShiftModifier) shift |= ssShift;
    if (keys & Qt::AltModifier) shift |= ssAlt;
    if (keys & Qt::ControlModifier) shift |= ssCtrl;
    if (buttons & Qt::LeftButton) shift |= ssLeft;
    if (buttons & Qt::RightButton) shift |= ssRight;
    if (buttons & Qt::MiddleButton) shift |= ssMiddle;
    return shift;
}

}  // namespace

TClientWidget::TClientWidget(QWidget* parent, TClientHost& host) : QWidget(parent), FHost(host)
{
    setObjectName(QStringLiteral("ClientArea"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
}

void TClientWidget::paintEvent(QPaintEvent*)
{
    const QImage& picture = FHost.Picture();
    QPainter(this).drawImage(0, 0, picture);
}

void TClientWidget::mousePressEvent(QMouseEvent* event)
{
    FLastPress = event->timestamp();
    Deliver(event);
}

void TClientWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second press of a double click may come only as this event; where the platform
    // also sent it as a press, it has been handled already.
    if (event->timestamp() != FLastPress)
        Deliver(event);
}

void TClientWidget::Deliver(QMouseEvent* event)
{
    TMouseButton button;
    switch (event->button()) {
    case Qt::LeftButton: button = mbLeft; break;
    case Qt::RightButton: button = mbRight; break;
    case Qt::MiddleButton: button = mbMiddle; break;
    default: return;
    }
    const QPoint pos = event->position().toPoint();
    FHost.MouseDown(button, ShiftState(event->modifiers(), event->buttons()), pos.x(), pos.y());
}

namespace {

// The library's code for a Qt key; 0 for one it does not pass on.
TKey KeyCode(int key)
{
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return static_cast<TKey>('A' + (key - Qt::Key_A));
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return static_cast<TKey>('0' + (key - Qt::Key_0));
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
        return static_cast<TKey>(vkF1 + (key - Qt::Key_F1));
    switch (key) {
    case Qt::Key_Backspace: return vkBack;
    case Qt::Key_Tab: return vkTab;
    case Qt::Key_Return:
    case Qt::Key_Enter: return vkReturn;
    case Qt::Key_Escape: return vkEscape;
    case Qt::Key_Space: return vkSpace;
    case Qt::Key_PageUp: return vkPrior;
    case Qt::Key_PageDown: return vkNext;
    case Qt::Key_End: return vkEnd;
    case Qt::Key_Home: return vkHome;
    case Qt::Key_Left: return vkLeft;
    case Qt::Key_Up: return vkUp;
    case Qt::Key_Right: return vkRight;
    case Qt::Key_Down: return vkDown;
    case Qt::Key_Insert: return vkInsert;
    case Qt::Key_Delete: return vkDelete;
    default: return 0;
    }
}

}  // namespace

void TClientWidget::keyPressEvent(QKeyEvent* event)
{
    if (const TKey key = KeyCode(event->key()))
        FHost.KeyDown(key, ShiftState(event->modifiers()));
    // The window sees the key as well, for keys of its own.
    event->ignore();
}

void TClientWidget::focusInEvent(QFocusEvent*)
{
    // Queued until Qt has sent the area's own focus event, and only if it still has focus and no
    // modal dialog is opening over it: a screen reader would read the cell inside the dialog.
    QMetaObject::invokeMethod(
        this,
        [this] {
            const QWidget* modal = QApplication::activeModalWidget();
            if (hasFocus() && (!modal || modal == window()))
                emit FocusedCellSet();
        },
        Qt::QueuedConnection);
}

void TClientWidget::focusOutEvent(QFocusEvent*)
{
    // Nothing to repaint: a form draws its own cursor, if it has one.
    emit FocusLeft();
}

void TClientWidget::SetFocusedCell(int col, int row, bool quiet)
{
    FFocusedCol = col;
    FFocusedRow = row;
    if (!quiet)
        emit FocusedCellSet();
}

void TClientWidget::Press(const QPoint& pos)
{
    FHost.MouseDown(mbLeft, ssLeft, pos.x(), pos.y());
}

TFormWindow::TFormWindow(TClientHost& host)
    : QWidget(nullptr), Bar(new TMenuBarWidget(this)), Client(new TClientWidget(this, host))
{
    setAutoFillBackground(true);
    Bar->setObjectName(QStringLiteral("MenuBar"));
}

void TFormWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::NoModifier && Bar->isVisible())
        Bar->OpenFirstSubmenu();
    else
        QWidget::keyPressEvent(event);
}
