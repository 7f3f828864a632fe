// Wrapping menu bar drawn and measured by the current style, as QMenuBar is.
#include "gui/menubar_p.h"

#include "gui/barlayout_p.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionMenuItem>

#include <memory>

TMenuBarWidget::TMenuBarWidget(QWidget* parent) : QWidget(parent)
{
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    setFont(QApplication::font("QMenuBar"));
}

void TMenuBarWidget::SetItems(const std::vector<QAction*>& actions)
{
    for (QAction* action : FActions)
        removeAction(action);
    FActions = actions;
    for (QAction* action : FActions) {
        addAction(action);
        if (QMenu* menu = action->menu()) {
            menu->installEventFilter(this);
            connect(menu, &QMenu::aboutToHide, this, [this] {
                const int open = FOpen;
                FOpen = -1;
                if (QGuiApplication::mouseButtons() != Qt::NoButton && ItemAt(mapFromGlobal(QCursor::pos())) == open)
                    FSwallow = open;
                // A submenu opened while the bar held the keys has them now, and closing it,
                // by its item or otherwise, ends the hold: the keys go back to where they were.
                // Moving on to another item of the bar takes them again.
                LeaveKeyboard();
                update();
            });
        }
    }
    emit LayoutChanged();
    update();
}

void TMenuBarWidget::InitOption(QStyleOptionMenuItem& option, int index) const
{
    option.initFrom(this);
    QAction* action = FActions[index];
    option.menuItemType = QStyleOptionMenuItem::Normal;
    option.checkType = QStyleOptionMenuItem::NotCheckable;
    option.text = action->text();
    option.icon = action->icon();
    option.menuRect = rect();
    option.state = QStyle::State_None;
    if (isEnabled() && action->isEnabled())
        option.state |= QStyle::State_Enabled;
    else
        option.palette.setCurrentColorGroup(QPalette::Disabled);
    if (index == FOpen || index == FPressed)
        option.state |= QStyle::State_Selected | QStyle::State_Sunken;
    else if (index == FHot || index == FCurrent)
        option.state |= QStyle::State_Selected;
}

QSize TMenuBarWidget::ItemSize(int index, bool reserved) const
{
    QStyleOptionMenuItem option;
    InitOption(option, index);
    QSize text = fontMetrics().size(Qt::TextShowMnemonic, option.text);
    const QString room = FActions[index]->property(ReservedTextProperty).toString();
    if (reserved && !room.isEmpty())
        text = text.expandedTo(fontMetrics().size(Qt::TextShowMnemonic, room));
    const QSize styled = style()->sizeFromContents(QStyle::CT_MenuBarItem, &option, text, this);
    // Half the style's padding beside the text: a narrow window then holds more items on a row.
    return {text.width() + (styled.width() - text.width() + 1) / 2, styled.height()};
}

TBarMetrics TMenuBarWidget::Metrics() const
{
    QStyle* s = style();
    TBarMetrics metrics;
    metrics.Frame = s->pixelMetric(QStyle::PM_MenuBarPanelWidth, nullptr, this);
    metrics.HMargin = s->pixelMetric(QStyle::PM_MenuBarHMargin, nullptr, this);
    metrics.VMargin = s->pixelMetric(QStyle::PM_MenuBarVMargin, nullptr, this);
    metrics.Spacing = s->pixelMetric(QStyle::PM_MenuBarItemSpacing, nullptr, this);
    return metrics;
}

std::vector<QSize> TMenuBarWidget::ItemSizes() const
{
    std::vector<QSize> sizes;
    for (int i = 0; i < static_cast<int>(FActions.size()); ++i)
        sizes.push_back(ItemSize(i, true));
    return sizes;
}

std::vector<int> TMenuBarWidget::BreakRows(int width) const
{
    std::vector<int> widths;
    for (const QSize& size : ItemSizes())
        widths.push_back(size.width());
    return ::BreakRows(widths, width, Metrics());
}

std::vector<QRect> TMenuBarWidget::Place(const std::vector<int>& rows) const
{
    return PlaceItems(ItemSizes(), rows, Metrics());
}

int TMenuBarWidget::HeightOf(const std::vector<QRect>& rects) const
{
    return BarHeight(rects, Metrics(), fontMetrics().height());
}

int TMenuBarWidget::heightForWidth(int width) const
{
    return HeightOf(Place(BreakRows(width)));
}

int TMenuBarWidget::SettleRows(int width)
{
    FRows = BreakRows(width);
    update();
    return HeightOf(Place(FRows));
}

std::vector<QRect> TMenuBarWidget::ItemRects() const
{
    // Items set since the rows were last settled take rows for the current width.
    return Place(FRows.size() == FActions.size() ? FRows : BreakRows(width()));
}

QSize TMenuBarWidget::sizeHint() const
{
    return {width(), heightForWidth(width())};
}

int TMenuBarWidget::ItemAt(const QPoint& pos) const
{
    const std::vector<QRect> rects = ItemRects();
    for (int i = 0; i < static_cast<int>(rects.size()); ++i)
        if (rects[i].contains(pos))
            return i;
    return -1;
}

bool TMenuBarWidget::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::ActionChanged:
        // A new caption is drawn where the item stands; the rows wait for the next layout.
        update();
        break;
    case QEvent::FontChange:
    case QEvent::StyleChange:
        emit LayoutChanged();
        update();
        break;
    case QEvent::ApplicationFontChange:
        setFont(QApplication::font("QMenuBar"));
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void TMenuBarWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QStyleOptionMenuItem empty;
    empty.initFrom(this);
    empty.menuItemType = QStyleOptionMenuItem::EmptyArea;
    empty.state = QStyle::State_None;
    empty.rect = rect();
    empty.menuRect = rect();
    style()->drawControl(QStyle::CE_MenuBarEmptyArea, &empty, &painter, this);

    const std::vector<QRect> rects = ItemRects();
    for (int i = 0; i < static_cast<int>(rects.size()); ++i) {
        QStyleOptionMenuItem option;
        InitOption(option, i);
        // From the left of the item's room, so that a growing caption stays where it starts.
        option.rect = QRect(rects[i].topLeft(), QSize(ItemSize(i, false).width(), rects[i].height()));
        style()->drawControl(QStyle::CE_MenuBarItem, &option, &painter, this);
    }
}

bool TMenuBarWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (auto* menu = qobject_cast<QMenu*>(watched); menu && !menu->isVisible() && ForwardLateKey(event))
        return true;
    if (FOpen < 0 || watched != FActions[FOpen]->menu())
        return QWidget::eventFilter(watched, event);
    // An open submenu holds the mouse and the keys. As on a stock menu bar, Left and Right go
    // round every item of the bar, and moving onto another item opens its submenu; Escape
    // closes the menus altogether.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Escape) {
            FActions[FOpen]->menu()->hide();
            LeaveKeyboard();
            return true;
        }
        if (key != Qt::Key_Left && key != Qt::Key_Right)
            return QWidget::eventFilter(watched, event);
        const int next = Neighbour(FOpen, key == Qt::Key_Right ? 1 : -1);
        if (next < 0 || next == FOpen)
            return QWidget::eventFilter(watched, event);
        KeyboardTo(next);
        return true;
    }
    int next = -1;
    if (event->type() == QEvent::MouseMove) {
        const QPoint global = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        next = ItemAt(mapFromGlobal(global));
    }
    if (next < 0 || next == FOpen || !FActions[next]->menu())
        return QWidget::eventFilter(watched, event);
    OpenSubmenu(next);
    return true;
}

bool TMenuBarWidget::ForwardLateKey(QEvent* event)
{
    // While a submenu is open the window system gives it every key; keys typed quickly, before
    // it has closed there, still come to it once it has closed here. They belong to whatever
    // has the keys now: the bar, the board, or the next submenu.
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return false;
    QWidget* target = QApplication::activePopupWidget();
    if (!target)
        target = QApplication::focusWidget();
    if (!target || !target->isVisible())
        return false;
    const std::unique_ptr<QKeyEvent> key(static_cast<QKeyEvent*>(event)->clone());
    QApplication::sendEvent(target, key.get());
    return true;
}

int TMenuBarWidget::Neighbour(int from, int step) const
{
    const int count = static_cast<int>(FActions.size());
    for (int i = 1; i <= count; ++i) {
        const int index = ((from + step * i) % count + count) % count;
        if (FActions[index]->isVisible() && FActions[index]->isEnabled())
            return index;
    }
    return -1;
}

QAction* TMenuBarWidget::KeyboardItem() const
{
    return FCurrent >= 0 ? FActions[FCurrent] : nullptr;
}

void TMenuBarWidget::KeyboardTo(int index)
{
    if (FActions[index]->menu()) {
        FCurrent = -1;
        OpenSubmenu(index, true);
        return;
    }
    if (FOpen >= 0)
        FActions[FOpen]->menu()->hide();
    if (!FKeyboard) {
        QWidget* focus = window()->focusWidget();
        FReturnFocus = focus != this ? focus : nullptr;
        FKeyboard = true;
    }
    FCurrent = index;
    update();
    setFocus(Qt::MenuBarFocusReason);
    // As a menu bar tells of the item the keyboard is on.
    QAccessibleEvent focus(this, QAccessible::Focus);
    focus.setChild(index);
    QAccessible::updateAccessibility(&focus);
}

void TMenuBarWidget::LeaveKeyboard()
{
    if (!FKeyboard)
        return;
    FKeyboard = false;
    FCurrent = -1;
    update();
    if (FReturnFocus && (hasFocus() || window()->focusWidget() == this))
        FReturnFocus->setFocus(Qt::MenuBarFocusReason);
}

void TMenuBarWidget::keyPressEvent(QKeyEvent* event)
{
    if (!FKeyboard || FCurrent < 0) {
        event->ignore();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
        if (const int next = Neighbour(FCurrent, event->key() == Qt::Key_Right ? 1 : -1); next >= 0 && next != FCurrent)
            KeyboardTo(next);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space: {
        QAction* action = FActions[FCurrent];
        LeaveKeyboard();
        action->trigger();
        break;
    }
    case Qt::Key_Escape:
        LeaveKeyboard();
        break;
    default:
        event->ignore();
        break;
    }
}

void TMenuBarWidget::focusOutEvent(QFocusEvent* event)
{
    // A submenu opening takes the keys for a while; anything else ends the bar's hold on them.
    if (!FKeyboard || event->reason() == Qt::PopupFocusReason)
        return;
    FKeyboard = false;
    FCurrent = -1;
    update();
    // The window's keys go back to where they were when it is active again.
    if (FReturnFocus && event->reason() == Qt::ActiveWindowFocusReason)
        FReturnFocus->setFocus(Qt::OtherFocusReason);
}

int TMenuBarWidget::NeighbourWithSubmenu(int from, int step) const
{
    const int count = static_cast<int>(FActions.size());
    for (int i = 1; i < count; ++i) {
        const int index = ((from + step * i) % count + count) % count;
        if (FActions[index]->menu())
            return index;
    }
    return -1;
}

void TMenuBarWidget::OpenFirstSubmenu()
{
    if (const int first = NeighbourWithSubmenu(-1, 1); first >= 0)
        OpenSubmenu(first, true);
}

void TMenuBarWidget::OpenSubmenu(int index, bool firstItemActive)
{
    if (FOpen >= 0 && FOpen != index)
        FActions[FOpen]->menu()->hide();
    QMenu* menu = FActions[index]->menu();
    FOpen = index;
    update();
    const QRect item = ItemRects()[index];
    menu->popup(mapToGlobal(item.bottomLeft() + QPoint(0, 1)));
    if (firstItemActive)
        menu->setActiveAction(menu->actions().value(0));
}

void TMenuBarWidget::mousePressEvent(QMouseEvent* event)
{
    LeaveKeyboard();
    const int index = ItemAt(event->position().toPoint());
    const int swallow = FSwallow;
    FSwallow = -1;
    if (event->button() != Qt::LeftButton || index < 0 || index == swallow)
        return;
    if (FActions[index]->menu())
        OpenSubmenu(index);
    else
        FPressed = index;
    update();
}

void TMenuBarWidget::mouseReleaseEvent(QMouseEvent* event)
{
    const int pressed = FPressed;
    FPressed = -1;
    update();
    if (event->button() == Qt::LeftButton && pressed >= 0 && ItemAt(event->position().toPoint()) == pressed)
        FActions[pressed]->trigger();
}

void TMenuBarWidget::mouseMoveEvent(QMouseEvent* event)
{
    const int hot = ItemAt(event->position().toPoint());
    if (event->buttons() == Qt::NoButton)
        FSwallow = -1;
    if (hot != FHot) {
        FHot = hot;
        update();
    }
}

void TMenuBarWidget::leaveEvent(QEvent*)
{
    FHot = -1;
    update();
}

void TMenuBarWidget::Click(int index)
{
    if (index < 0 || index >= static_cast<int>(FActions.size()) || !FActions[index]->isEnabled())
        return;
    QMenu* menu = FActions[index]->menu();
    if (!menu) {
        FActions[index]->trigger();
    } else if (FOpen == index) {
        menu->hide();
    } else {
        OpenSubmenu(index);
    }
}
