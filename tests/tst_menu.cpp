// The menu commands: styles, new game, exit, credits, and the counter item.
#include "tests/windowfixture.h"

#include <ctime>

namespace {

// The board a deal made in this second gives.
std::string DealOf(std::time_t second)
{
    // The deal is made on a local board, not on the Game in play, so a test can work out the
    // expected rows after the window has dealt its own. The same second gives the same rows.
    TGame game;
    ResetBoard(game);
    ShuffleBoardSeeded(game, static_cast<unsigned>(second));
    return RowsOf(game);
}

}  // namespace

// Qt Test runs the private slots in order, with init and cleanup around each test and each data
// row. A slot ending in _data fills the table for the test of the same name.
class TestMenu : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void styleRecolours_data();
    void styleRecolours();
    void styleStaysForTheNextGame();
    void newGameMidGame();
    void newGameTwiceInOneSecond();
    void counterItemDoesNothing();
    void credits();
    void exitEndsTheProgram();
};

void TestMenu::init()
{
    // If this check fails, Qt Test skips the test that would have followed.
    QVERIFY(ShowGameWindow());
}

void TestMenu::cleanup()
{
    // Runs also when a failed check has made the test return early, so the next test builds its
    // own window.
    FreeGameWindow();
}

// In the first three rows the starting style differs from the chosen one, so a menu item that did
// nothing would be caught.
void TestMenu::styleRecolours_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("item");
    QTest::addColumn<int>("style");
    QTest::addColumn<QRgb>("fill");
    QTest::newRow("Классик") << "NTarmik" << "NKlassik" << 2 << qRgb(0, 0, 0);
    QTest::newRow("Стандарт") << "NTarmik" << "NStandart" << 3 << qRgb(0, 102, 255);
    QTest::newRow("Тармик") << "NStandart" << "NTarmik" << 1 << qRgb(255, 204, 102);
    // Choosing the current style again must leave both its number and its colour as they were.
    QTest::newRow("the style in force again") << "NKlassik" << "NKlassik" << 2 << qRgb(0, 0, 0);
}

void TestMenu::styleRecolours()
{
    QFETCH(QString, from);
    QFETCH(QString, item);
    QFETCH(int, style);
    QFETCH(QRgb, fill);
    // The starting style is set through the menu too, before the board and its count of 5 are put
    // in place.
    MenuAction(from.toLatin1())->trigger();
    SetGame("1234/5.67/89ab/cdef", 5);
    // Only through the paint event: nothing is drawn until the window repaints.
    MenuAction(item.toLatin1())->trigger();
    QCOMPARE(TileStyle, style);
    const QImage picture = ClientPicture();
    // Offset 3, 45 in a cell lies left of the number, so it shows plain fill. The next check takes
    // the same spot in the last cell: 3 * 50 + 3 = 153 and 3 * 50 + 45 = 195.
    QCOMPARE(picture.pixel(3, 45), fill);
    QCOMPARE(picture.pixel(153, 195), fill);
    // Pixel 75, 75 is inside the hole at column 1, row 1, which keeps its colour in every style.
    QCOMPARE(picture.pixel(75, 75), Rgb(clBtnHighlight));
    QCOMPARE(RowsOf(Game), std::string("1234/5.67/89ab/cdef"));
    QCOMPARE(Game.MoveCount, 5);
    QCOMPARE(Form1->GameMoves->Caption(), std::string("Ходов: 5"));
}

void TestMenu::styleStaysForTheNextGame()
{
    MenuAction("NStandart")->trigger();
    SetGame("1234/5678/9abc/de.f");
    // The answer is set up before the press, because the press solves the board and opens the
    // question.
    auto box = AnswerNextBox(ClickButton("&Yes"));
    Press(CellCentre(3, 3));
    QVERIFY(box->shown);
    QCOMPARE(TileStyle, 3);
    // A tile of the new deal: the top-left cell, or the one beside it where the hole is.
    const TCell tile = HoleOf(Game) == TCell{0, 0} ? TCell{1, 0} : TCell{0, 0};
    const QImage picture = ClientPicture();
    // With the hole at the top left, the pixel read is 53, 45 in the next cell; otherwise it is 3,
    // 45.
    QCOMPARE(picture.pixel(tile.Col * CellPitch + 3, tile.Row * CellPitch + 45), qRgb(0, 102, 255));
}

void TestMenu::newGameMidGame()
{
    SetGame("1234/5.67/89ab/cdef", 5);
    // The two clock readings bracket the deal. If a second boundary falls between them, the seed
    // may be either one, so both deals are accepted.
    const std::time_t before = std::time(nullptr);
    MenuAction("NNewGame")->trigger();
    const std::time_t after = std::time(nullptr);
    QCOMPARE(Game.MoveCount, 0);
    QCOMPARE(Form1->GameMoves->Caption(), std::string("Ходов: 0"));
    QVERIFY(IsDealtBoard(Game));
    const std::string dealt = RowsOf(Game);
    QVERIFY2(dealt == DealOf(before) || dealt == DealOf(after), dealt.c_str());
}

void TestMenu::newGameTwiceInOneSecond()
{
    // Seeded from the clock in whole seconds; retried when a second boundary falls between.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const std::time_t before = std::time(nullptr);
        MenuAction("NNewGame")->trigger();
        const std::string first = RowsOf(Game);
        MenuAction("NNewGame")->trigger();
        const std::string second = RowsOf(Game);
        // An unchanged second after both deals means that both had the same seed, so the boards
        // must match. Otherwise the attempt proves nothing and is repeated.
        if (std::time(nullptr) != before)
            continue;
        QCOMPARE(second, first);
        return;
    }
    QFAIL("no two deals fell within one second");
}

void TestMenu::counterItemDoesNothing()
{
    SetGame("1234/5.67/89ab/cdef", 2);
    MenuAction("GameMoves")->trigger();
    // Lets any queued events run first, so that a box opened with a delay would be seen too.
    QApplication::processEvents();
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(RowsOf(Game), std::string("1234/5.67/89ab/cdef"));
    QCOMPARE(Form1->GameMoves->Caption(), std::string("Ходов: 2"));
}

void TestMenu::credits()
{
    SetGame("1234/5.67/89ab/cdef", 2);
    auto box = AnswerNextBox(ClickButton("OK"));
    MenuAction("NAbout")->trigger();
    QVERIFY(box->shown);
    QCOMPARE(box->title, QString("Игра \"Мирдоны\""));
    // The source the game is based on, then its author, the year and the site.
    QCOMPARE(box->text.split('\n'),
             QStringList({"Основано на классической головоломке «Пятнадцать» Нойса Чепмена (1874).",
                          "Автор игры: команда «Мирдоны», 2007. Сайт игры: https://mirdony.example/"}));
    QCOMPARE(box->buttons, QStringList({"OK"}));
    QCOMPARE(box->icon, QMessageBox::NoIcon);
    QCOMPARE(RowsOf(Game), std::string("1234/5.67/89ab/cdef"));
}

void TestMenu::exitEndsTheProgram()
{
    // The window from init is replaced by one created for the program's own loop, which RunProgram
    // runs and whose end it reports.
    delete Form1;
    CreateMainWindow();
    bool askedNothing = true;
    const bool ended = RunProgram([&] {
        SetGame("1234/5.67/89ab/cdef", 3);
        MenuAction("NEscape")->trigger();
        // Read straight after the item is triggered, to show that leaving in mid-game asks for no
        // confirmation.
        askedNothing = !QApplication::activeModalWidget();
    });
    QVERIFY(ended);
    QVERIFY(askedNothing);
}

QTEST_MAIN(TestMenu)
#include "tst_menu.moc"
