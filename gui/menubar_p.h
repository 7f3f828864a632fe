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
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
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
    // Closes the submenu that is open, if another, and opens the item's; from the keyboard,
    // its first item is made the current one.
    void OpenSubmenu(int index, bool firstItemActive = false);
    int NeighbourWithSubmenu(int from, int step) const;
    // The next item that can be current, going round the bar.
    int Neighbour(int from, int step) const;
    // From the keyboard onto an item: its submenu opens, or the bar takes the keys with the
    // item current, as a menu bar does for items without one.
    void KeyboardTo(int index);
    // The bar gives the keys back to the widget that had them.
    void LeaveKeyboard();
    // Passes on a key that came to a closed submenu; false if it is not one to pass on.
    bool ForwardLateKey(QEvent* event);

    std::vector<QAction*> FActions;
    std::vector<int> FRows;
    int FHot = -1;
    int FPressed = -1;
    int FOpen = -1;
    // The press that closed a submenu over its own item must not reopen it.
    int FSwallow = -1;
    // The bar holds the keys, and the item they are on when no submenu is open.
    bool FKeyboard = false;
    int FCurrent = -1;
    QPointer<QWidget> FReturnFocus;
};

// A submenu opened from the bar: a class of its own, so that its accessible interface can
// name the item it opens from.
class TPopupMenu : public QMenu {
    Q_OBJECT
public:
    using QMenu::QMenu;
};
