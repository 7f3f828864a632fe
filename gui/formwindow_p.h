// The Qt widgets behind a form: its window and its client area.
#pragma once

#include "gui/forms.h"

#include <QWidget>

#include <string>

class QImage;
class TMenuBarWidget;

// Shows the picture its form keeps. Both widgets here are Q_OBJECTs, so that the accessibility
// factory knows them.
class TClientWidget : public QWidget {
    Q_OBJECT
public:
    // The area of form, whose handlers its events call and whose grid assistive technology reads,
    // as they are at the time.
    TClientWidget(QWidget* parent, TForm& form);

    // A left press at pos, handled as one from the mouse.
    void Press(const QPoint& pos);

    const TCellGrid& Grid() const { return FForm.AccessibleGrid; }
    bool HasCellNames() const { return static_cast<bool>(FForm.OnCellName); }
    // The name of the cell; what the form's handler throws reaches the caller.
    std::string CellName(int col, int row) const { return FForm.OnCellName(&FForm, col, row); }
    bool HasCellDescriptions() const { return static_cast<bool>(FForm.OnCellDescription); }
    std::string CellDescription(int col, int row) const { return FForm.OnCellDescription(&FForm, col, row); }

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
    TForm& FForm;
    int FFocusedCol = 0;
    int FFocusedRow = 0;
    quint64 FLastPress = 0;
    bool FDrawnPending = false;
};

class TFormWindow : public QWidget {
    Q_OBJECT
public:
    explicit TFormWindow(TForm& form);

    TMenuBarWidget* Bar;
    TClientWidget* Client;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
