// A stock Qt 6 table widget of 4 x 4 cells, the floor bench/orca_calls.sh sets the game beside.
#include <QApplication>
#include <QHeaderView>
#include <QTableWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QTableWidget table(4, 4);
    table.setWindowTitle(QStringLiteral("Поле"));
    for (int i = 0; i < 16; ++i)
        table.setItem(i / 4, i % 4, new QTableWidgetItem(i == 15 ? QStringLiteral("пусто") : QString::number(i + 1)));
    table.horizontalHeader()->hide();
    table.verticalHeader()->hide();
    // The keys move the current cell and edit nothing, as on the board.
    table.setEditTriggers(QAbstractItemView::NoEditTriggers);
    table.setCurrentCell(0, 0);
    table.resize(420, 220);
    table.show();
    return app.exec();
}
