// The deal, the move rule and the solved test.
#include "tests/boardfixture.h"

#include <QtTest>

#include <vector>

// Checks the rules of a sliding-tile board of four by four: the solved order, the random walk that
// deals it, the move of one tile into the hole, and the clicks that undo a deal. Boards are
// written as text, rows split by slashes, with hex digits for tiles and a dot for the hole;
// GameFrom reads that form and RowsOf gives it back for comparing. Qt Test runs the private slots
// in the order declared, and a slot ending in _data fills the table for the slot it is named
// after.
class TestBoard : public QObject {
    Q_OBJECT
private slots:
    void resetLeavesHoleAndCount();
    void seededDealIsReproducible_data();
    void seededDealIsReproducible();
    void scriptedWalk_data();
    void scriptedWalk();
    void seededDealSolvedByItsClicks();
    void moveTile_data();
    void moveTile();
    void secondClickFindsTheHole();
    void solved_data();
    void solved();
    void cellBeside_data();
    void cellBeside();
};

// ResetBoard orders the tiles but leaves HoleCol, HoleRow and MoveCount as they were: the old hole
// at column 1, row 3 stays recorded although the dot now stands at column 3. Whatever moves tiles
// after a reset must set the hole first.
void TestBoard::resetLeavesHoleAndCount()
{
    TGame game = GameFrom("fedc/ba98/7654/3.21", 9);
    ResetBoard(game);
    QCOMPARE(RowsOf(game), std::string("1234/5678/9abc/def."));
    QCOMPARE(int(game.HoleCol), 1);
    QCOMPARE(int(game.HoleRow), 3);
    QCOMPARE(game.MoveCount, 9);
}

void TestBoard::seededDealIsReproducible_data()
{
    QTest::addColumn<unsigned>("seed");
    for (unsigned seed : {0u, 1u, 7u, 42u, 1766374800u, 4294967295u})
        QTest::addRow("seed %u", seed) << seed;
}

// Two games with different pasts, one scrambled with five moves and one freshly constructed, must
// come out alike from one seed. The hole's fields are compared apart from the rows because a reset
// alone lets the two disagree.
void TestBoard::seededDealIsReproducible()
{
    QFETCH(unsigned, seed);
    // The deal ignores whatever the last game left behind.
    TGame first = GameFrom("fedc/ba98/7654/3.21", 5);
    TGame second;
    ResetBoard(first);
    ShuffleBoardSeeded(first, seed);
    ResetBoard(second);
    ShuffleBoardSeeded(second, seed);
    QVERIFY2(IsDealtBoard(first), RowsOf(first).c_str());
    QCOMPARE(RowsOf(first), RowsOf(second));
    QCOMPARE(first.HoleCol, second.HoleCol);
    QCOMPARE(first.HoleRow, second.HoleRow);
}

// A draw names the way the hole goes, not the tile: 0 left, 1 right, 2 up, 3 down, 4 stay. A draw
// that would take the hole off the board is dropped and another is taken, so consumed is
// ShuffleSteps plus the dropped draws.
void TestBoard::scriptedWalk_data()
{
    QTest::addColumn<std::vector<int>>("draws");
    QTest::addColumn<QString>("board");
    QTest::addColumn<int>("consumed");

    // Leading draws; the script then answers 4 (stay) for ever.
    QTest::newRow("standing still counts as a step") << std::vector<int>{} << "1234/5678/9abc/def." << ShuffleSteps;
    QTest::newRow("draws off the board are not steps")
        << std::vector<int>{1, 3, 1, 3} << "1234/5678/9abc/def." << ShuffleSteps + 4;
    QTest::newRow("left moves the hole onto the tile left of it")
        << std::vector<int>{0} << "1234/5678/9abc/de.f" << ShuffleSteps;
    // 5 counts as 0 and 7 as 2: the hole goes left, giving de.f, then up, so b drops from the
    // third row into the fourth.
    QTest::newRow("draws are taken modulo 5") << std::vector<int>{5, 7} << "1234/5678/9a.c/debf" << ShuffleSteps;
    QTest::newRow("a step may undo the one before") << std::vector<int>{2, 3} << "1234/5678/9abc/def." << ShuffleSteps;
    // Three draws of 0 bring the hole to column 0, the fourth is dropped, and the 2 takes it up
    // while 9 comes down.
    QTest::newRow("rejected draw between steps")
        << std::vector<int>{0, 0, 0, 0, 2} << "1234/5678/.abc/9def" << ShuffleSteps + 1;
}

void TestBoard::scriptedWalk()
{
    QFETCH(std::vector<int>, draws);
    QFETCH(QString, board);
    QFETCH(int, consumed);

    // The last game left its hole elsewhere; the walk starts from the solved order's hole.
    TGame game = GameFrom("fedc/ba98/7654/3.21");
    ResetBoard(game);
    std::size_t next = 0;
    bool holeKnown = true;
    // Past the end of the script next still counts, so it ends as the number of draws taken. The
    // lambda must return an int, which QVERIFY's bare return does not allow, so it keeps the
    // result in holeKnown for a check after the walk.
    RandomWalk(game, [&] {
        holeKnown = holeKnown && IsDealtBoard(game);
        return next < draws.size() ? draws[next++] : (++next, 4);
    });
    QVERIFY2(holeKnown, "a draw saw the hole where the board does not have it");
    QCOMPARE(QString::fromStdString(RowsOf(game)), board);
    QCOMPARE(int(next), consumed);
    QVERIFY(IsDealtBoard(game));
}

// Deals each seed twice, once through SeededDeal, which also gives the clicks, and once through
// ShuffleBoardSeeded, then plays the clicks on the second game. The walk may end in the solved
// order; the click list must be empty in exactly that case.
void TestBoard::seededDealSolvedByItsClicks()
{
    // Many walks pass through the solved order on their way; the question must come at the last click.
    for (unsigned seed = 0; seed < 10000; ++seed) {
        const TDeal deal = SeededDeal(seed);
        TGame game;
        ResetBoard(game);
        ShuffleBoardSeeded(game, seed);
        QCOMPARE(RowsOf(deal.Game), RowsOf(game));
        QCOMPARE(deal.Clicks.empty(), IsBoardSolved(game));
        for (std::size_t i = 0; i < deal.Clicks.size(); ++i) {
            const auto [col, row] = deal.Clicks[i];
            QVERIFY2(MoveTile(game, col, row), qPrintable(QString("seed %1: click %2 moved nothing").arg(seed).arg(i)));
            QVERIFY2(IsBoardSolved(game) == (i + 1 == deal.Clicks.size()),
                     qPrintable(QString("seed %1: solved after click %2 of %3").arg(seed).arg(i + 1).arg(deal.Clicks.size())));
        }
    }
}

void TestBoard::moveTile_data()
{
    QTest::addColumn<QString>("board");
    QTest::addColumn<int>("col");
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("moved");
    QTest::addColumn<QString>("after");

    // The hole at column 1, row 1.
    const QString inner = "1234/5.67/89ab/cdef";
    QTest::newRow("left neighbour") << inner << 0 << 1 << true << "1234/.567/89ab/cdef";
    QTest::newRow("right neighbour") << inner << 2 << 1 << true << "1234/56.7/89ab/cdef";
    // The click at column 1, row 0 takes the 2 down into the hole, so 1234/5.67 becomes 1.34/5267.
    QTest::newRow("above") << inner << 1 << 0 << true << "1.34/5267/89ab/cdef";
    QTest::newRow("below") << inner << 1 << 2 << true << "1234/5967/8.ab/cdef";
    QTest::newRow("diagonal") << inner << 0 << 0 << false << inner;
    QTest::newRow("other diagonal") << inner << 2 << 2 << false << inner;
    QTest::newRow("two away in the row") << inner << 3 << 1 << false << inner;
    QTest::newRow("two away in the column") << inner << 1 << 3 << false << inner;
    QTest::newRow("the hole itself") << inner << 1 << 1 << false << inner;
    QTest::newRow("left of the board") << inner << -1 << 1 << false << inner;
    QTest::newRow("right of the board") << inner << 4 << 1 << false << inner;
    QTest::newRow("below the board") << inner << 1 << 4 << false << inner;

    // The hole on an edge or in a corner: the cell beyond it is off the board, though only one away.
    const QString left = "1234/.567/89ab/cdef", right = "1234/567./89ab/cdef";
    const QString top = "1.23/4567/89ab/cdef", bottom = "1234/5678/9abc/d.ef";
    const QString topLeft = ".123/4567/89ab/cdef", bottomRight = "1234/5678/9abc/def.";
    QTest::newRow("beyond the left edge") << left << -1 << 1 << false << left;
    QTest::newRow("beyond the right edge") << right << 4 << 1 << false << right;
    QTest::newRow("beyond the top edge") << top << 1 << -1 << false << top;
    QTest::newRow("beyond the bottom edge") << bottom << 1 << 4 << false << bottom;
    QTest::newRow("left of the top left corner") << topLeft << -1 << 0 << false << topLeft;
    QTest::newRow("above the top left corner") << topLeft << 0 << -1 << false << topLeft;
    QTest::newRow("right of the bottom right corner") << bottomRight << 4 << 3 << false << bottomRight;
    QTest::newRow("below the bottom right corner") << bottomRight << 3 << 4 << false << bottomRight;
    QTest::newRow("along the left edge") << left << 0 << 0 << true << ".234/1567/89ab/cdef";
}

void TestBoard::moveTile()
{
    QFETCH(QString, board);
    QFETCH(int, col);
    QFETCH(int, row);
    QFETCH(bool, moved);
    QFETCH(QString, after);

    TGame game = GameFrom(board.toStdString(), 7);
    // MoveTile changes the game in place, so the old hole is kept here to compare with after a
    // refused click. After a move the hole must lie in the clicked cell.
    const TGame before = game;
    QCOMPARE(MoveTile(game, col, row), moved);
    QCOMPARE(QString::fromStdString(RowsOf(game)), after);
    QCOMPARE(game.MoveCount, moved ? 8 : 7);
    QCOMPARE(int(game.HoleCol), moved ? col : before.HoleCol);
    QCOMPARE(int(game.HoleRow), moved ? row : before.HoleRow);
}

// The first click slides f left and leaves the hole under the pointer, so the same click again
// hits the hole and must neither move a tile nor add to the count.
void TestBoard::secondClickFindsTheHole()
{
    TGame game = GameFrom("1234/5678/9abc/de.f");
    QVERIFY(MoveTile(game, 3, 3));
    QVERIFY(!MoveTile(game, 3, 3));
    QCOMPARE(RowsOf(game), std::string("1234/5678/9abc/def."));
    QCOMPARE(game.MoveCount, 1);
}

void TestBoard::solved_data()
{
    QTest::addColumn<QString>("board");
    QTest::addColumn<bool>("solved");
    QTest::newRow("solved order") << "1234/5678/9abc/def." << true;
    // The tiles still read 1 to 15 in order here, so checking their order alone would not do; the
    // hole must be in the last cell too.
    QTest::newRow("15 and the hole swapped") << "1234/5678/9abc/de.f" << false;
    QTest::newRow("hole at the top left") << ".123/4567/89ab/cdef" << false;
    QTest::newRow("first two swapped") << "2134/5678/9abc/def." << false;
    QTest::newRow("last tiles swapped") << "1234/5678/9abc/edf." << false;
}

void TestBoard::solved()
{
    QFETCH(QString, board);
    QFETCH(bool, solved);
    QCOMPARE(IsBoardSolved(GameFrom(board.toStdString())), solved);
}

// dCol and dRow are a step of one cell. A step off the board gives back the starting cell: left
// from column 0, row 2 stays at column 0, row 2.
void TestBoard::cellBeside_data()
{
    QTest::addColumn<int>("col");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("dCol");
    QTest::addColumn<int>("dRow");
    QTest::addColumn<int>("toCol");
    QTest::addColumn<int>("toRow");
    QTest::newRow("left") << 2 << 1 << -1 << 0 << 1 << 1;
    QTest::newRow("right") << 2 << 1 << 1 << 0 << 3 << 1;
    QTest::newRow("up") << 2 << 1 << 0 << -1 << 2 << 0;
    QTest::newRow("down") << 2 << 1 << 0 << 1 << 2 << 2;
    QTest::newRow("left at the left edge") << 0 << 2 << -1 << 0 << 0 << 2;
    QTest::newRow("right at the right edge") << 3 << 2 << 1 << 0 << 3 << 2;
    QTest::newRow("up at the top edge") << 1 << 0 << 0 << -1 << 1 << 0;
    QTest::newRow("down at the bottom edge") << 1 << 3 << 0 << 1 << 1 << 3;
    QTest::newRow("into the top-left corner") << 0 << 1 << 0 << -1 << 0 << 0;
    QTest::newRow("out of the top-left corner, left") << 0 << 0 << -1 << 0 << 0 << 0;
    QTest::newRow("out of the bottom-right corner, down") << 3 << 3 << 0 << 1 << 3 << 3;
    QTest::newRow("along the bottom edge") << 3 << 3 << -1 << 0 << 2 << 3;
}

void TestBoard::cellBeside()
{
    QFETCH(int, col);
    QFETCH(int, row);
    QFETCH(int, dCol);
    QFETCH(int, dRow);
    QFETCH(int, toCol);
    QFETCH(int, toRow);
    const TCell to = CellBeside({col, row}, dCol, dRow);
    QCOMPARE(to.Col, toCol);
    QCOMPARE(to.Row, toRow);
}

// No application object is made, so the board code has to work without one.
QTEST_APPLESS_MAIN(TestBoard)
#include "tst_board.moc"
