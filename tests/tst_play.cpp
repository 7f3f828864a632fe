// Playing by mouse: which presses move, the counter, and the end-of-game question.
#include "tests/windowfixture.h"

#include <vector>

// Each test starts with a freshly shown window from init, then sets its own board, so no test
// depends on the moves of another.
class TestPlay : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void pressesThatChangeNothing_data();
    void pressesThatChangeNothing();
    void cellBoundaries_data();
    void cellBoundaries();
    void doubleClickMovesOnce();
    void seededDealPlayedToTheEnd_data();
    void seededDealPlayedToTheEnd();
    void answerToTheQuestion_data();
    void answerToTheQuestion();
};

void TestPlay::init()
{
    QVERIFY(ShowGameWindow());
}

void TestPlay::cleanup()
{
    FreeGameWindow();
}


void TestPlay::pressesThatChangeNothing_data()
{
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<Qt::MouseButton>("button");
    // The hole is at column 1, row 1; the tile left of it could move.
    QTest::newRow("the hole") << CellCentre(1, 1) << Qt::LeftButton;
    // Column 0, row 0 shares neither row nor column with the hole, so the tile has no straight
    // step into it.
    QTest::newRow("diagonal neighbour") << CellCentre(0, 0) << Qt::LeftButton;
    // The tile is in line with the hole but one cell too far. Only a direct neighbour moves; a
    // press does not push a whole row.
    QTest::newRow("two away in the row") << CellCentre(3, 1) << Qt::LeftButton;
    QTest::newRow("two away in the column") << CellCentre(1, 3) << Qt::LeftButton;
    // The left button would move this tile, so only the choice of button can account for the board
    // staying as it is.
    QTest::newRow("right button on a movable tile") << CellCentre(0, 1) << Qt::RightButton;
    QTest::newRow("middle button on a movable tile") << CellCentre(0, 1) << Qt::MiddleButton;
}

void TestPlay::pressesThatChangeNothing()
{
    QFETCH(QPoint, at);
    QFETCH(Qt::MouseButton, button);
    SetGame("1234/5.67/89ab/cdef", 4);
    // The picture is kept as well as the rows and the count, so a stray redraw that changes the
    // look would also fail.
    const QImage before = ClientPicture();
    Press(at, button);
    QCOMPARE(RowsOf(Game), std::string("1234/5.67/89ab/cdef"));
    QCOMPARE(Game.MoveCount, 4);
    QCOMPARE(Form1->GameMoves->Caption(), std::string("Ходов: 4"));
    QCOMPARE(ClientPicture(), before);
}

// The hole covers pixels 50 to 99 both ways. Each row presses on one side of an edge and expects
// either the neighbour to move into the hole or, on the hole itself, nothing.
void TestPlay::cellBoundaries_data()
{
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<QString>("after");
    // Pixel 49 of a pitch is the unpainted gap, and still belongs to the cell left or above.
    const QString unchanged = "1234/5.67/89ab/cdef";
    // 49 / 50 gives row 0, so tile 2 above the hole drops into it and leaves the hole at column 1,
    // row 0.
    QTest::newRow("y = 49 is row 0") << QPoint(75, 49) << "1.34/5267/89ab/cdef";
    QTest::newRow("y = 50 is row 1") << QPoint(75, 50) << unchanged;
    QTest::newRow("x = 49 is column 0") << QPoint(49, 75) << "1234/.567/89ab/cdef";
    QTest::newRow("x = 50 is column 1") << QPoint(50, 75) << unchanged;
    // 100 / 50 gives row 2, so tile 9 below the hole moves up.
    QTest::newRow("y = 100 is row 2") << QPoint(75, 100) << "1234/5967/8.ab/cdef";
    QTest::newRow("x = 100 is column 2") << QPoint(100, 75) << "1234/56.7/89ab/cdef";
    QTest::newRow("corner 0,0") << QPoint(0, 0) << unchanged;
    // 199 is the last pixel of the client area and still falls in cell 3, 3, whose tile is not
    // beside the hole.
    QTest::newRow("corner 199,199") << QPoint(199, 199) << unchanged;
}

void TestPlay::cellBoundaries()
{
    QFETCH(QPoint, at);
    QFETCH(QString, after);
    SetGame("1234/5.67/89ab/cdef");
    Press(at);
    QCOMPARE(QString::fromStdString(RowsOf(Game)), after);
    // The expected count follows from the expected board: an unchanged board means no move was
    // counted, any other means exactly one.
    const int moves = after == "1234/5.67/89ab/cdef" ? 0 : 1;
    QCOMPARE(Game.MoveCount, moves);
    QCOMPARE(Form1->GameMoves->Caption(), MovesCaption(moves));
}

void TestPlay::doubleClickMovesOnce()
{
    SetGame("1234/5.67/89ab/cdef");
    // Through the window, so that Qt makes a double click of it as it does for real input.
    QWindow* window = Form1->Handle()->windowHandle();
    // The cell centre is in client area coordinates while the event needs window coordinates, so
    // the point goes through global ones. The first press moves tile 5 right and leaves the hole
    // under the pointer, so the second has nothing to move.
    QTest::mouseDClick(window, Qt::LeftButton, {}, window->mapFromGlobal(ClientArea()->mapToGlobal(CellCentre(0, 1))));
    QCOMPARE(RowsOf(Game), std::string("1234/.567/89ab/cdef"));
    QCOMPARE(Game.MoveCount, 1);
}

// An empty start means that the board and its presses come from the seed; otherwise the seed is
// not used.
void TestPlay::seededDealPlayedToTheEnd_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<unsigned>("seed");
    QTest::newRow("solved in one move") << "1234/5678/9abc/de.f" << 0u;
    QTest::newRow("dealt from seed 20071") << "" << 20071u;
    QTest::newRow("dealt from seed 4242") << "" << 4242u;
}

void TestPlay::seededDealPlayedToTheEnd()
{
    QFETCH(QString, start);
    QFETCH(unsigned, seed);
    std::vector<QPoint> presses;
    if (start.isEmpty()) {
        // The deal carries the clicks that solve it, so the test replays them and needs no solver.
        const TDeal deal = SeededDeal(seed);
        SetGame(RowsOf(deal.Game));
        for (const auto& [col, row] : deal.Clicks)
            presses.push_back(CellCentre(col, row));
    } else {
        SetGame(start.toStdString());
        presses = {CellCentre(3, 3)};
    }
    // Without a press the loop would not run, and box would still be null when it is read below.
    QVERIFY(!presses.empty());

    std::shared_ptr<TBoxSeen> box;
    QString captionWhileOpen;
    bool solvedWhileOpen = false;
    for (std::size_t i = 0; i < presses.size(); ++i) {
        const bool last = i + 1 == presses.size();
        if (last)
            box = AnswerNextBox([&](QMessageBox* open) {
                // The caption and the solved state are saved while the question is open, because
                // answering Yes deals a new board and resets both.
                captionWhileOpen = QString::fromStdString(Form1->GameMoves->Caption());
                solvedWhileOpen = IsBoardSolved(Game);
                ClickButton("&Yes")(open);
            });
        Press(presses[i]);
        if (!last) {
            // The index starts at 0, so after press i the count is i + 1. The last press is left
            // out, since by the time it returns the new deal has reset the count.
            QCOMPARE(Game.MoveCount, int(i + 1));
            QCOMPARE(Form1->GameMoves->Caption(), MovesCaption(int(i + 1)));
            // A board solved too early would open the question before an answer had been set up
            // for it.
            QVERIFY2(!IsBoardSolved(Game), "solved before the last press");
        }
    }
    const int total = int(presses.size());
    QVERIFY(box->shown);
    QCOMPARE(box->text, Question(total));
    QCOMPARE(box->title, QString("Confirm"));
    QCOMPARE(box->icon, QMessageBox::Question);
    QCOMPARE(box->buttons, QStringList({"&Yes", "&No"}));
    QCOMPARE(box->defaultButton, QString("&Yes"));
    QCOMPARE(box->escapeButton, QString("&No"));
    QCOMPARE(captionWhileOpen, QString::fromStdString(MovesCaption(total)));
    QVERIFY(solvedWhileOpen);

    // Yes dealt a fresh game and drew it.
    QCOMPARE(Game.MoveCount, 0);
    QCOMPARE(Form1->GameMoves->Caption(), std::string("Ходов: 0"));
    QVERIFY(IsDealtBoard(Game));
}

void TestPlay::answerToTheQuestion_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("ends");
    QTest::newRow("Yes") << "&Yes" << false;
    QTest::newRow("Enter takes Yes") << "Enter" << false;
    QTest::newRow("No") << "&No" << true;
    QTest::newRow("Escape takes No") << "Escape" << true;
}

void TestPlay::answerToTheQuestion()
{
    QFETCH(QString, answer);
    QFETCH(bool, ends);
    // Under the program's own loop, so that closing the window really ends it.
    delete Form1;
    CreateMainWindow();
    std::shared_ptr<TBoxSeen> box;
    // No real count is -1, so a press that never returned cannot pass for a new game with count 0.
    int countAfter = -1;
    std::string captionAfter;
    const bool ended = RunProgram([&] {
        // The board is one move from solved with 6 moves made, so the press below makes the
        // seventh, the number the question must give.
        SetGame("1234/5678/9abc/de.f", 6);
        box = AnswerNextBox(answer == "Enter"    ? PressKey(Qt::Key_Return)
                            : answer == "Escape" ? PressKey(Qt::Key_Escape)
                                                 : ClickButton(answer));
        Press(CellCentre(3, 3));
        // The press returns after the question is answered, so these two values show the state
        // that the answer left.
        countAfter = Game.MoveCount;
        captionAfter = Form1->GameMoves->Caption();
    });
    QVERIFY(box->shown);
    QCOMPARE(box->text, Question(7));
    QCOMPARE(ended, ends);
    // After No the program ends, so the count and caption are checked only where a new game was
    // dealt.
    if (!ends) {
        QCOMPARE(countAfter, 0);
        QCOMPARE(captionAfter, std::string("Ходов: 0"));
    }
}

QTEST_MAIN(TestPlay)
#include "tst_play.moc"
