// The Qt widgets behind a form: its window and its client area.
#pragma once

#include "gui/classes.h"

#include <QWidget>

class TForm;
class TMenuBarWidget;

// Shows the picture the form keeps; a paint that follows Invalidate lets the form draw it anew.
// Both widgets here are Q_OBJECTs: Qt's accessibility finds their interfaces by class name.
class TClientWidget : public QWidget {
    Q_OBJECT
public:
    TClientWidget(TForm& form, QWidget* parent);

    TForm& Form() const { return FForm; }
    // A left press at pos, handled as one from the mouse.
    void Press(const QPoint& pos);

signals:
    // The picture was drawn on; whole when all of it is to be taken as new.
    void PictureChanged(bool whole);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void MouseDown(QMouseEvent* event);
    void Deliver(TMouseButton button, TShiftState shift, const QPoint& pos);
    TForm& FForm;
    quint64 FLastPress = 0;
};

class TFormWindow : public QWidget {
    Q_OBJECT
public:
    explicit TFormWindow(TForm& form);

    TMenuBarWidget* Bar;
    TClientWidget* Client;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    TForm& FForm;
};
