// The floor of what Qt allows: a plain Qt 6 window with a menu bar and a painted 4 x 4 board.
// What any Qt program showing such a board would write, and nothing of the game: its paint event
// draws fifteen amber tiles outlined in black, numbered 1 to 15 in order in white Arial bold of
// 16 points as the game's are, and the hole, in one pass straight onto the widget. No deal, no
// moves, no stored form, icon, records, font choice or start-up checks.
#include <QApplication>
#include <QMenuBar>
#include <QPainter>
#include <QVBoxLayout>
#include <QWidget>

namespace {

class Board : public QWidget {
public:
    Board()
    {
        setFixedSize(4 * Pitch, 4 * Pitch);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setFont(QFont(QStringLiteral("Arial"), 16, QFont::Bold));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // The grid: the window's colour shows in the last row and column of each cell's pitch.
        painter.fillRect(rect(), palette().window());
        for (int i = 0; i < 16; ++i) {
            const QRect cell(i % 4 * Pitch, i / 4 * Pitch, Pitch - 1, Pitch - 1);
            if (i == 15) {
                painter.fillRect(cell, palette().light());
                continue;
            }
            // The same amber as the game's tiles, so the probe sees both pictures the same way.
            painter.fillRect(cell, QColor(255, 204, 102));
            painter.setPen(Qt::black);
            painter.drawRect(cell.adjusted(0, 0, -1, -1));
            painter.setPen(Qt::white);
            painter.drawText(cell, Qt::AlignCenter, QString::number(i + 1));
        }
    }

private:
    static constexpr int Pitch = 50;
};

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("bare"));
    auto* bar = new QMenuBar(&window);
    QMenu* game = bar->addMenu(QStringLiteral("Игра"));
    game->addAction(QStringLiteral("Новая игра"));
    game->addAction(QStringLiteral("Выход"), &app, &QApplication::quit);
    QMenu* style = bar->addMenu(QStringLiteral("Cтиль"));
    style->addAction(QStringLiteral("Тармик"));
    style->addAction(QStringLiteral("Классик"));
    style->addAction(QStringLiteral("Стандарт"));
    bar->addAction(QStringLiteral("???"));
    bar->addAction(QStringLiteral("Ходов: 0"));
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setMenuBar(bar);
    layout->addWidget(new Board);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    window.show();
    return app.exec();
}
