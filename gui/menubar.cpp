// Wrapping menu bar drawn and measured by the current style, as QMenuBar is.
#include "gui/menubar_p.h"

#include "gui/barlayout_p.h"
#include "gui/x11/placement_p.h"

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

namespace {

// What the keyboard may make current, as on a stock menu bar.
bool CanBeCurrent(const QAction* action)
{
    return action->isVisible() && action->isEnabled();
}

}  // namespace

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
            connect(menu, &QMenu::aboutToHide, this, [this, menu] {
                // Closed by Qt (an item chosen, a press elsewhere): the bar leaves the item. A
                // move of the bar closes a submenu while it is off every item.
                if (FCurrent < 0 || FActions[FCurrent]->menu() != menu)
                    return;
                if (QGuiApplication::mouseButtons() != Qt::NoButton && ItemAt(mapFromGlobal(QCursor::pos())) == FCurrent)
                    FSwallow = FCurrent;
                SetCurrent(-1, false);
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
    const bool open = index == FCurrent && FActions[index]->menu();
    if (open || index == FPressed)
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
    if (QMenu* open = OpenMenu(); !open || watched != open)
        return QWidget::eventFilter(watched, event);
    // An open submenu holds the mouse and the keys: the bar's keys act as on the bar, and the
    // mouse moving onto another item with a submenu opens that one.
    if (event->type() == QEvent::KeyPress)
        return BarKey(static_cast<QKeyEvent*>(event)->key()) || QWidget::eventFilter(watched, event);
    if (event->type() != QEvent::MouseMove)
        return QWidget::eventFilter(watched, event);
    const int next = ItemAt(mapFromGlobal(static_cast<QMouseEvent*>(event)->globalPosition().toPoint()));
    if (next < 0 || next == FCurrent || !FActions[next]->menu())
        return QWidget::eventFilter(watched, event);
    SetCurrent(next, false);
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

int TMenuBarWidget::Round(int from, int step, bool (*fits)(const QAction*)) const
{
    const int count = static_cast<int>(FActions.size());
    for (int i = 1; i <= count; ++i) {
        const int index = ((from + step * i) % count + count) % count;
        if (fits(FActions[index]))
            return index;
    }
    return -1;
}

QAction* TMenuBarWidget::KeyboardItem() const
{
    return FCurrent >= 0 && !FActions[FCurrent]->menu() ? FActions[FCurrent] : nullptr;
}

QMenu* TMenuBarWidget::OpenMenu() const
{
    QMenu* menu = FCurrent >= 0 ? FActions[FCurrent]->menu() : nullptr;
    return menu && menu->isVisible() ? menu : nullptr;
}

void TMenuBarWidget::SetCurrent(int index, bool byKeyboard)
{
    QMenu* const open = OpenMenu();
    QMenu* const menu = index >= 0 ? FActions[index]->menu() : nullptr;
    const bool closes = open && open != menu;
    // Off the bar meanwhile, so that what this sets off (the submenu's aboutToHide, the bar's
    // losing the focus) finds no item to leave.
    FCurrent = -1;
    if (closes)
        open->hide();
    // A submenu opened while the bar held the keys has them now, and its closing ends the
    // hold: the keys go back to where they were. The keyboard moving on to another item
    // without a submenu takes them again.
    if (closes || !byKeyboard || index < 0)
        ReleaseKeys();
    FCurrent = index;
    update();
    if (menu) {
        // Qt closes every popup when the application turns inactive. With no window manager a
        // window nobody made active stays so, and the end of the last submenu's grab tells Qt,
        // late, that it is: a submenu opened in the meantime (from the bus, say) would vanish.
        if (!isActiveWindow() && ProgramPlacesWindows())
            window()->activateWindow();
        if (!menu->isVisible())
            menu->popup(mapToGlobal(ItemRects()[index].bottomLeft() + QPoint(0, 1)));
        if (byKeyboard)
            menu->setActiveAction(menu->actions().value(0));
    } else if (index >= 0) {
        if (QWidget* focus = window()->focusWidget(); focus != this)
            FReturnFocus = focus;
        setFocus(Qt::MenuBarFocusReason);
        // As a menu bar tells of the item the keyboard is on.
        QAccessibleEvent focus(this, QAccessible::Focus);
        focus.setChild(index);
        QAccessible::updateAccessibility(&focus);
    }
}

void TMenuBarWidget::ReleaseKeys()
{
    if (FReturnFocus && window()->focusWidget() == this)
        FReturnFocus->setFocus(Qt::MenuBarFocusReason);
}

bool TMenuBarWidget::BarKey(int key)
{
    if (key == Qt::Key_Escape) {
        SetCurrent(-1, true);
        return true;
    }
    if (key != Qt::Key_Left && key != Qt::Key_Right)
        return false;
    const int next = Round(FCurrent, key == Qt::Key_Right ? 1 : -1, CanBeCurrent);
    if (next < 0 || next == FCurrent)
        return false;
    SetCurrent(next, true);
    return true;
}

void TMenuBarWidget::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (!KeyboardItem()) {
        event->ignore();
    } else if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
        QAction* action = FActions[FCurrent];
        // A command that opens a box runs with the keys still here: handed back first, their
        // focus event would reach a screen reader after the box's and read the board inside it.
        if (action->menu())
            SetCurrent(-1, true);
        action->trigger();
        SetCurrent(-1, true);
    } else if (!BarKey(key) && key != Qt::Key_Left && key != Qt::Key_Right) {
        // Left and Right that lead nowhere stay with the bar.
        event->ignore();
    }
}

void TMenuBarWidget::focusOutEvent(QFocusEvent* event)
{
    // A submenu opening takes the keys for a while, and one just closed may still be made the
    // active window for a moment, as the window system tells of its grab late; anything else
    // ends the bar's hold on them, and if the window itself lost them, they go back to where
    // they were for when it is active again.
    if (event->reason() == Qt::PopupFocusReason || qobject_cast<QMenu*>(QApplication::activeWindow()))
        return;
    if (KeyboardItem())
        SetCurrent(-1, false);
}

void TMenuBarWidget::OpenFirstSubmenu()
{
    if (const int first = Round(-1, 1, [](const QAction* action) { return action->menu() != nullptr; }); first >= 0)
        SetCurrent(first, true);
}

void TMenuBarWidget::mousePressEvent(QMouseEvent* event)
{
    const int index = ItemAt(event->position().toPoint());
    const int swallow = FSwallow;
    FSwallow = -1;
    const bool opens = event->button() == Qt::LeftButton && index >= 0 && index != swallow && FActions[index]->menu();
    SetCurrent(opens ? index : -1, false);
    if (event->button() == Qt::LeftButton && index >= 0 && index != swallow && !opens)
        FPressed = index;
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
    if (!FActions[index]->menu())
        FActions[index]->trigger();
    else
        SetCurrent(OpenMenu() && FCurrent == index ? -1 : index, false);
}
