// Times press -> move -> redraw cycles of the game's own window under the offscreen platform.
// Usage: press_cycle [CYCLES]
#include "tests/boardfixture.h"
#include "ui/Unit1.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

void Press(QWidget* client, int col, int row)
{
    const QPointF pos(col * CellPitch + CellPitch / 2, row * CellPitch + CellPitch / 2);
    const QPointF global = client->mapToGlobal(pos);
    QMouseEvent press(QEvent::MouseButtonPress, pos, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(client, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, pos, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(client, &release);
}

}  // namespace

int main(int argc, char** argv)
{
    const int cycles = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5000;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    InitializeApplication();
    Application->CreateForm(Form1);
    Form1->Show();
    QWidget* client = Form1->Handle()->findChild<QWidget*>(QStringLiteral("ClientArea"));
    if (!client) {
        std::fprintf(stderr, "press_cycle: no ClientArea\n");
        return 1;
    }

    // A fixed deal far from solved; the tile left of (or right of) the hole goes back and forth,
    // so no press can end the game.
    Game = SeededDeal(12345).Game;
    Form1->Invalidate();
    QCoreApplication::processEvents();
    const int row = Game.HoleRow;
    int tileCol = Game.HoleCol > 0 ? Game.HoleCol - 1 : Game.HoleCol + 1;
    int holeCol = Game.HoleCol;

    // Whole cycles, and their first part: the press handled up to the posted repaints.
    std::vector<double> micros, handled;
    micros.reserve(cycles);
    handled.reserve(cycles);
    for (int i = 0; i < cycles; ++i) {
        const auto start = std::chrono::steady_clock::now();
        Press(client, tileCol, row);
        const auto pressed = std::chrono::steady_clock::now();
        // The posted repaints of the board and the moves caption, and the flush to the backing store.
        QCoreApplication::processEvents();
        const auto end = std::chrono::steady_clock::now();
        micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
        handled.push_back(std::chrono::duration<double, std::micro>(pressed - start).count());
        if (Game.HoleCol != tileCol || IsBoardSolved(Game)) {
            std::fprintf(stderr, "press_cycle: the press did not move the tile\n");
            return 1;
        }
        std::swap(tileCol, holeCol);
    }
    std::sort(micros.begin(), micros.end());
    std::sort(handled.begin(), handled.end());
    std::printf("press_cycle cycles=%d median_us=%.1f p90_us=%.1f handler_median_us=%.1f\n", cycles,
                micros[micros.size() / 2], micros[micros.size() * 9 / 10], handled[handled.size() / 2]);
    return 0;
}
