// A menu bar that wraps its items onto further rows instead of hiding them.
#pragma once

#include <QRect>
#include <QWidget>

#include <vector>

class QAction;
class QStyleOptionMenuItem;

class TMenuBarWidget : public QWidget {
    Q_OBJECT
public:
    explicit TMenuBarWidget(QWidget* parent);

    void SetItems(const std::vector<QAction*>& actions);
    // The keyboard's way in (F10).
    void OpenFirstSubmenu();
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

    // Where each item stands at the current width, in bar coordinates.
    std::vector<QRect> ItemRects() const { return Arrange(width()); }

signals:
    // The height for the current width may have changed.
    void LayoutChanged();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    std::vector<QRect> Arrange(int width) const;
    int ItemAt(const QPoint& pos) const;
    void InitOption(QStyleOptionMenuItem& option, int index) const;
    void OpenSubmenu(int index);
    int NeighbourWithSubmenu(int from, int step) const;

    std::vector<QAction*> FActions;
    int FHot = -1;
    int FPressed = -1;
    int FOpen = -1;
    // The press that closed a submenu over its own item must not reopen it.
    int FSwallow = -1;
};
