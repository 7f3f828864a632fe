// The Qt widgets behind a form: its window and its client area.
#pragma once

#include <QWidget>

class TForm;
class TMenuBarWidget;

// Shows the picture the form keeps; a paint that follows Invalidate lets the form draw it anew.
class TClientWidget : public QWidget {
public:
    TClientWidget(TForm& form, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void MouseDown(QMouseEvent* event);
    TForm& FForm;
    quint64 FLastPress = 0;
};

class TFormWindow : public QWidget {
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
