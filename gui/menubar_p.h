// A menu bar that wraps its items onto further rows instead of hiding them.
#pragma once

#include <QMenu>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <vector>

class QAction;
class QStyleOptionMenuItem;
struct TBarMetrics;

// The QAction property holding the text an item keeps room for on the bar.
inline constexpr char ReservedTextProperty[] = "reservedText";

class TMenuBarWidget : public QWidget {
    Q_OBJECT
public:
    explicit TMenuBarWidget(QWidget* parent);

    void SetItems(const std::vector<QAction*>& actions);
    // The keyboard's way in (F10).
    void OpenFirstSubmenu();
    // The item the keyboard is on while the bar holds the keys and no submenu is open, or null.
    QAction* KeyboardItem() const;
    // What a left click on the item does: opens or closes its submenu, or triggers it.
    void Click(int index);
    // Decides which row each item takes at this width and returns the height they need.
    // Only this changes the rows: a caption that changes later is drawn on the row it has.
    int SettleRows(int width);

    // Where each item stands on its settled row, in bar coordinates.
    std::vector<QRect> ItemRects() const;

signals:
    // The height for the current width may have changed: the items, the font or the style did.
    void LayoutChanged();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QSize ItemSize(int index, bool reserved) const;
    std::vector<QSize> ItemSizes() const;
    TBarMetrics Metrics() const;
    std::vector<int> BreakRows(int width) const;
    std::vector<QRect> Place(const std::vector<int>& rows) const;
    int HeightOf(const std::vector<QRect>& rects) const;
    int ItemAt(const QPoint& pos) const;
    void InitOption(QStyleOptionMenuItem& option, int index) const;
    // The submenu of the current item while it shows, or null.
    QMenu* OpenMenu() const;
    // The one move of the bar's state: onto the item, or off the bar (-1). An item's submenu
    // opens, with its first item current if the keyboard moved; the keyboard onto an item
    // without one holds the keys on the bar with the item current, as a menu bar does. A
    // submenu that was open closes, and the keys' hold ends unless the keyboard goes on from
    // item to item with no submenu closing on the way.
    void SetCurrent(int index, bool byKeyboard);
    // The next item that fits, going round the bar by step from from (-1: from before the
    // first); from itself if only it fits, -1 if none does.
    int Round(int from, int step, bool (*fits)(const QAction*)) const;
    // Left, Right and Escape, with the keyboard on the bar or in a submenu of it: Left and Right
    // go round every item of the bar, as on a stock menu bar, and Escape leaves the bar. False
    // if the key is none of them, or leads nowhere.
    bool BarKey(int key);
    // The bar gives the keys back to the widget that had them, if it holds them still.
    void ReleaseKeys();
    // Passes on a key that came to a closed submenu; false if it is not one to pass on.
    bool ForwardLateKey(QEvent* event);

    std::vector<QAction*> FActions;
    std::vector<int> FRows;
    // The item whose submenu is open, or the one the keyboard holds the keys on; -1 if none.
    // The bar holds the keys while it is its window's focus widget: nothing else gives it the
    // focus. They go back to FReturnFocus.
    int FCurrent = -1;
    QPointer<QWidget> FReturnFocus;
    // The mouse: the item under it, the item without a submenu that it pressed, and the item
    // whose submenu its press closed, which that press must not reopen.
    int FHot = -1;
    int FPressed = -1;
    int FSwallow = -1;
};

// A submenu opened from the bar: a class of its own, so that its accessible interface can
// name the item it opens from.
class TPopupMenu : public QMenu {
    Q_OBJECT
public:
    using QMenu::QMenu;
};
