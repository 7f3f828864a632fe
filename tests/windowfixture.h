// Driving the game's window under the offscreen platform: cells, pixels, boxes, menu actions.
#pragma once

#include "tests/boardfixture.h"
#include "tests/boxfixture.h"
#include "ui/Unit1.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <string>

inline QWidget* ClientArea()
{
    return Form1->Handle()->findChild<QWidget*>(QStringLiteral("ClientArea"));
}

inline QAction* MenuAction(const char* name)
{
    return Form1->Component<TMenuItem>(name)->Action();
}

// The client area as the screen shows it now.
inline QImage ClientPicture()
{
    QApplication::processEvents();
    return ClientArea()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

inline QRgb Rgb(TColor color)
{
    return ColorToQColor(color).rgb();
}

inline QPoint CellCentre(int col, int row)
{
    return {col * CellPitch + CellPitch / 2, row * CellPitch + CellPitch / 2};
}

inline void Press(QPoint at, Qt::MouseButton button = Qt::LeftButton)
{
    QTest::mouseClick(ClientArea(), button, {}, at);
}

// A press as the platform delivers it, through the window, so that a modal box blocks it.
inline void PressThroughWindow(QPoint at)
{
    QWindow* window = Form1->Handle()->windowHandle();
    QTest::mouseClick(window, Qt::LeftButton, {}, window->mapFromGlobal(ClientArea()->mapToGlobal(at)));
}

// The question at the end of a game solved in the given number of moves.
inline QString Question(int moves)
{
    return QStringLiteral("\tЦель достигнута !!!\nВы сделали %1 ходов. Сыграем ещё раз ?").arg(moves);
}

// Tells assistive technology that every cell may have changed, the cursor's cell focused.
inline void TellWholeBoard()
{
    TGridChange all{{}, Cursor.Cell.Col, Cursor.Cell.Row};
    for (int row = 0; row < BoardSide; ++row)
        for (int col = 0; col < BoardSide; ++col)
            all.Cells.emplace_back(col, row);
    Form1->TellChange(all);
}

// Puts a known board in play, as if dealt, and shows it; the cursor on the hole, unseen.
inline void SetGame(const std::string& rows, int moves = 0)
{
    Game = GameFrom(rows, moves);
    Cursor = {};
    Cursor.Cell = HoleOf(Game);
    TellWholeBoard();
    Form1->GameMoves->SetCaption(MovesCaption(moves));
    Form1->Invalidate();
    QApplication::processEvents();
}

// A window of the test's own, freed by the test.
inline void CreateGameWindow()
{
    InitializeApplication();
    Form1 = new TForm1(nullptr);
}

// The same, shown as the loop shows it (which deals the first game); false if it never came up.
[[nodiscard]] inline bool ShowGameWindow()
{
    CreateGameWindow();
    Form1->Show();
    return QTest::qWaitForWindowExposed(Form1->Handle());
}

inline void FreeGameWindow()
{
    delete Form1;
    Form1 = nullptr;
}

// The program's main window, freed when its message loop ends.
inline void CreateMainWindow()
{
    InitializeApplication();
    Application->CreateForm(Form1);
}

// Runs the program's message loop with script inside it; true when the program was
// told to end by what the script did, rather than by this fixture afterwards.
inline bool RunProgram(const std::function<void()>& script)
{
    bool endedByProgram = false;
    QTimer::singleShot(0, [&] {
        script();
        endedByProgram = Application->Terminated();
        if (!endedByProgram)
            Application->Terminate();
    });
    Application->Run();
    Form1 = nullptr;
    return endedByProgram;
}
