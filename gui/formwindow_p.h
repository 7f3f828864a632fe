// The Qt widgets behind a form: its window and its client area.
#pragma once

#include "gui/classes.h"
#include "gui/formtypes.h"

#include <QWidget>

#include <functional>
#include <string>

class QImage;
class TMenuBarWidget;

// Shows the picture its form keeps. Both widgets here are Q_OBJECTs, so that the accessibility
// factory knows them.
class TClientWidget : public QWidget {
    Q_OBJECT
public:
    // sender, grid, cellName and cellDescription are the form's, read as assistive technology asks.
    TClientWidget(QWidget* parent, TObject& sender, const TCellGrid& grid, const TCellNameEvent& cellName,
                  const TCellNameEvent& cellDescription);

    // The picture to show, brought up to date for the paint that asks.
    std::function<const QImage&()> Picture;
    // A press of a mouse button, at a point of the client area.
    std::function<void(TMouseButton, TShiftState, const QPoint&)> MouseDown;
    // A key pressed while the area has the keyboard.
    std::function<void(TKey, TShiftState)> KeyDown;

    // A left press at pos, handled as one from the mouse.
    void Press(const QPoint& pos);

    const TCellGrid& Grid() const { return FGrid; }
    bool HasCellNames() const { return static_cast<bool>(FCellName); }
    // The name of the cell; what the form's handler throws reaches the caller.
    std::string CellName(int col, int row) const { return FCellName(&FSender, col, row); }
    bool HasCellDescriptions() const { return static_cast<bool>(FCellDescription); }
    std::string CellDescription(int col, int row) const { return FCellDescription(&FSender, col, row); }

    // The cell that holds the keyboard focus while the area has it; set, it is told again.
    void SetFocusedCell(int col, int row);
    int FocusedCol() const { return FFocusedCol; }
    int FocusedRow() const { return FFocusedRow; }

    // The picture is new, notified at once; or it was drawn on, notified once as the loop next turns,
    // however many parts were drawn.
    void NotifyPictureRenewed();
    void NotifyPictureDrawn();

signals:
    // The picture was drawn on; whole when all of it is to be taken as new.
    void PictureChanged(bool whole);
    // The focused cell was set, or the area took the keyboard focus: it is to be told again.
    void FocusedCellSet();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void Deliver(QMouseEvent* event);
    void NotifyFocusedCell();
    TObject& FSender;
    const TCellGrid& FGrid;
    const TCellNameEvent& FCellName;
    const TCellNameEvent& FCellDescription;
    int FFocusedCol = 0;
    int FFocusedRow = 0;
    quint64 FLastPress = 0;
    bool FDrawnPending = false;
};

class TFormWindow : public QWidget {
    Q_OBJECT
public:
    TFormWindow(TObject& sender, const TCellGrid& grid, const TCellNameEvent& cellName,
                const TCellNameEvent& cellDescription);

    TMenuBarWidget* Bar;
    TClientWidget* Client;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
