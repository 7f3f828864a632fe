// The window of a form and its client area, over Qt widgets.
#include "gui/formwindow_p.h"

#include "gui/menubar_p.h"

#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

TClientWidget::TClientWidget(QWidget* parent, TObject& sender, const TCellGrid& grid, const TCellNameEvent& cellName)
    : QWidget(parent), FSender(sender), FGrid(grid), FCellName(cellName)
{
    setObjectName(QStringLiteral("ClientArea"));
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TClientWidget::paintEvent(QPaintEvent*)
{
    const QImage& picture = Picture();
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
    TShiftState shift = 0;
    const Qt::KeyboardModifiers keys = event->modifiers();
    const Qt::MouseButtons buttons = event->buttons();
    if (keys & Qt::ShiftModifier) shift |= ssShift;
    if (keys & Qt::AltModifier) shift |= ssAlt;
    if (keys & Qt::ControlModifier) shift |= ssCtrl;
    if (buttons & Qt::LeftButton) shift |= ssLeft;
    if (buttons & Qt::RightButton) shift |= ssRight;
    if (buttons & Qt::MiddleButton) shift |= ssMiddle;
    MouseDown(button, shift, event->position().toPoint());
}

void TClientWidget::Press(const QPoint& pos)
{
    MouseDown(mbLeft, ssLeft, pos);
}

void TClientWidget::TellPictureRenewed()
{
    emit PictureChanged(true);
}

void TClientWidget::TellPictureDrawn()
{
    // A handler draws in many parts; they are told as one, once it has returned.
    if (FDrawnTold)
        return;
    FDrawnTold = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            FDrawnTold = false;
            emit PictureChanged(false);
        },
        Qt::QueuedConnection);
}

TFormWindow::TFormWindow(TObject& sender, const TCellGrid& grid, const TCellNameEvent& cellName)
    : QWidget(nullptr), Bar(new TMenuBarWidget(this)), Client(new TClientWidget(this, sender, grid, cellName))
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
