// The Qt widgets behind a form: its window and its client area.
#pragma once

#include "gui/classes.h"
#include "gui/formtypes.h"

#include <QList>
#include <QPoint>
#include <QWidget>

#include <string>
#include <utility>

class QImage;
class TMenuBarWidget;

// What the client area shows and reads, and where its input goes: its form, seen only through this.
class TClientHost {
public:
    virtual ~TClientHost() = default;
    // The picture to show, brought up to date.
    virtual const QImage& Picture() = 0;
    virtual const TCellGrid& Grid() const = 0;
    virtual bool HasCellNames() const = 0;
    // A cell's name and description; what the form's handler throws reaches the caller.
    virtual std::string CellName(int col, int row) const = 0;
    virtual bool HasCellDescriptions() const = 0;
    virtual std::string CellDescription(int col, int row) const = 0;
    virtual void MouseDown(TMouseButton button, TShiftState shift, int x, int y) = 0;
    virtual void KeyDown(TKey key, TShiftState shift) = 0;
};

// Shows the picture its host keeps. Both widgets here are Q_OBJECTs, so that the accessibility
// factory knows them.
class TClientWidget : public QWidget {
    Q_OBJECT
public:
    TClientWidget(QWidget* parent, TClientHost& host);

    // A left press at pos, handled as one from the mouse.
    void Press(const QPoint& pos);

    const TCellGrid& Grid() const { return FHost.Grid(); }
    bool HasCellNames() const { return FHost.HasCellNames(); }
    std::string CellName(int col, int row) const { return FHost.CellName(col, row); }
    bool HasCellDescriptions() const { return FHost.HasCellDescriptions(); }
    std::string CellDescription(int col, int row) const { return FHost.CellDescription(col, row); }

    // The cell that holds the keyboard focus while the area has it; setting it reports the focus
    // again unless quiet.
    void SetFocusedCell(int col, int row, bool quiet = false);
    int FocusedCol() const { return FFocusedCol; }
    int FocusedRow() const { return FFocusedRow; }

    // Where the platform has no announcements: text read once with the focused cell, as its
    // description from the next focus event on.
    void SetNews(const std::string& news) { FNews = news; }
    std::string TakeNews() { return std::exchange(FNews, {}); }

    // The cells whose names changed, by column (x) and row (y).
    void NotifyCellsChanged(const QList<QPoint>& cells) { emit CellsChanged(cells); }
    // The picture was made anew, at another size perhaps.
    void NotifyPictureRenewed() { emit PictureRenewed(); }

signals:
    void CellsChanged(const QList<QPoint>& cells);
    void PictureRenewed();
    // The focused cell was set, or the area took the keyboard focus: report the focus again.
    void FocusedCellSet();
    // The area gave the keyboard focus up.
    void FocusLeft();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void Deliver(QMouseEvent* event);
    TClientHost& FHost;
    int FFocusedCol = 0;
    int FFocusedRow = 0;
    quint64 FLastPress = 0;
    std::string FNews;
};

class TFormWindow : public QWidget {
    Q_OBJECT
public:
    explicit TFormWindow(TClientHost& host);

    TMenuBarWidget* Bar;
    TClientWidget* Client;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
