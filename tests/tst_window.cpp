// The main window: start-up, layout, menu, and the picture of the board in each style.
#include "tests/windowfixture.h"

#include "gui/menubar_p.h"

#include <QScreen>

namespace {

// What must hold still through a game: the bar's rows, the window's size, the board's place.
struct TPlaced {
    // Equal tops mean that the menu bar fits on one row; a wrapped item has a different top.
    QList<int> itemTops;
    QSize window;
    QPoint board;
    // Compares all three members, so a shift of one pixel in any of them counts as a move.
    bool operator==(const TPlaced&) const = default;
};

TMenuBarWidget* Bar()
{
    return Form1->Handle()->findChild<TMenuBarWidget*>(QStringLiteral("MenuBar"));
}

TPlaced Placed()
{
    // Pending layout and resize events are handled first, so that the settled positions are
    // measured and not the old ones.
    QApplication::processEvents();
    // The board's place is the screen position of the client area's top-left corner. It therefore
    // changes if the window moves, and also if a taller menu bar pushes the board down.
    TPlaced placed{{}, Form1->Handle()->size(), ClientArea()->mapToGlobal(QPoint(0, 0))};
    for (const QRect& item : Bar()->ItemRects())
        placed.itemTops << item.top();
    return placed;
}

QByteArray Describe(const TPlaced& placed)
{
    // Puts the measured numbers into the failure message, so a failed comparison shows what moved
    // and by how much.
    QStringList tops;
    for (int top : placed.itemTops)
        tops << QString::number(top);
    return QString("item tops %1, window %2 x %3, board at %4, %5")
        .arg(tops.join(' '))
        .arg(placed.window.width())
        .arg(placed.window.height())
        .arg(placed.board.x())
        .arg(placed.board.y())
        .toUtf8();
}

// The counter's room lies inside the bar and holds its whole caption.
QByteArray CounterFault()
{
    // The counter is the last item of the bar, an order that menuItems checks by name. An empty
    // result means no fault.
    const QRect room = Bar()->ItemRects().back();
    const QString caption = QString::fromStdString(Form1->GameMoves->Caption());
    if (!Bar()->rect().contains(room))
        return "the counter stands outside the bar";
    // The caption must be strictly narrower than its room: a caption of 60 pixels in a room of 60
    // is already a fault.
    if (Bar()->fontMetrics().horizontalAdvance(caption) >= room.width())
        return "the counter's room is narrower than " + caption.toUtf8();
    return {};
}

// The two boxes the game opens.
void BoxRows()
{
    // Shared by two data slots. The column and rows go into the table of whichever slot is
    // calling.
    QTest::addColumn<QString>("box");
    QTest::newRow("credits") << "credits";
    QTest::newRow("question") << "question";
}

// The question comes with the solving move, a tile beside the hole at column 3, row 3.
void OpenBox(const QString& box)
{
    // The caller sets up the answer before this call. For the question it must also set a board
    // one move from solved, or the press opens nothing.
    if (box == "credits")
        MenuAction("NAbout")->trigger();
    else
        Press(CellCentre(3, 3));
}

}  // namespace

// The window is created hidden here, unlike in the mouse and menu tests, so the state before the
// first show can be checked. Tests that need it on screen show it themselves.
class TestWindow : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void titleAndCaption();
    void firstShowDealsAndCentres();
    void menuItems_data();
    void menuItems();
    void fixedSizeWithoutMaximize();
    void picture_data();
    void picture();
    void drawingOutsidePaintSurvives();
    void repaintKeepsTheBoard();
    void boardHoldsStillThroughAGame_data();
    void boardHoldsStillThroughAGame();
    void boxesShowTheirLinesWhole_data();
    void boxesShowTheirLinesWhole();
    void pressesWhileABoxIsOpen_data();
    void pressesWhileABoxIsOpen();

private:
    // The application font as it was before the test, put back by cleanup.
    QFont FDefaultFont;
};

void TestWindow::init()
{
    CreateGameWindow();
    // Saved for each test, because boardHoldsStillThroughAGame changes the font of the whole
    // application.
    FDefaultFont = QApplication::font();
}

void TestWindow::cleanup()
{
    FreeGameWindow();
    // Put back after the window is gone, and also when a check fails, so a large font cannot leak
    // into the next test.
    QApplication::setFont(FDefaultFont);
}

void TestWindow::titleAndCaption()
{
    // The application's title as the program's entry sets it, by the steps the fixture shares.
    const std::string title = "Игра \"Мирдоны\"";
    QCOMPARE(Application->Title, title);
    QCOMPARE(Form1->Caption(), title);
    QCOMPARE(Form1->Handle()->windowTitle(), QString::fromStdString(title));
}

void TestWindow::firstShowDealsAndCentres()
{
    QCOMPARE(Form1->ClientWidth(), 200);
    // Before the first show the client area is 175 high. Showing the window brings it to 200, four
    // rows of 50, as checked below.
    QCOMPARE(Form1->ClientHeight(), 175);
    QCOMPARE(ClientArea()->size(), QSize(200, 175));
    QVERIFY(!Form1->Handle()->isVisible());

    Form1->Show();
    // The frame and the final place are known only once the window is really on screen, so the
    // geometry is read after this wait.
    QVERIFY(QTest::qWaitForWindowExposed(Form1->Handle()));
    QCOMPARE(ClientArea()->size(), QSize(200, 200));
    QVERIFY(IsDealtBoard(Game));
    QCOMPARE(Game.MoveCount, 0);
    QCOMPARE(Form1->GameMoves->Caption(), std::string("Ходов: 0"));
    QCOMPARE(TileStyle, 1);

    // Centred for the final size with the frame round it, and a 2-pixel band around the client area.
    QWidget* window = Form1->Handle();
    const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
    // 200 for the board plus a band of 2 on each side makes 204.
    QCOMPARE(window->size().width(), 204);
    const QByteArray off = OffCentre(window->frameGeometry(), desktop, 1);
    QVERIFY2(off.isEmpty(), off.constData());
    QCOMPARE(ClientArea()->x(), 2);
    // QRect's bottom is the last row inside the rectangle, hence the extra 1: in a window 250 high
    // with the client area ending at row 247, 250 - 247 - 1 leaves a band of 2.
    QCOMPARE(window->height() - ClientArea()->geometry().bottom() - 1, 2);
}

void TestWindow::menuItems_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("captions");
    // An empty path stands for the bar itself; the other rows name the item whose submenu is read.
    QTest::newRow("menu bar") << "" << "Игра|Cтиль|???|Ходов: 0";
    QTest::newRow("game") << "NGame" << "Новая игра|Выход";
    QTest::newRow("style") << "NStyle" << "Тармик|Классик|Стандарт";
}

void TestWindow::menuItems()
{
    QFETCH(QString, path);
    QFETCH(QString, captions);
    Form1->Show();

    QStringList seen;
    QStringList names;
    // Gathers captions and names in menu order and checks that no item has a shortcut or a check
    // mark. A failed check returns only from this lambda, but Qt Test still records the failure.
    auto collect = [&](TMenuItem* item) {
        seen << QString::fromStdString(item->Caption());
        names << QString::fromStdString(item->Name);
        QVERIFY(item->Action()->shortcut().isEmpty());
        QVERIFY(!item->Action()->isCheckable());
    };
    if (path.isEmpty()) {
        for (int i = 0; i < Form1->Menu()->Count(); ++i)
            collect(Form1->Menu()->Items(i));
        // The names are joined into one string, so a missing, extra or reordered item shows up in
        // a single comparison.
        QCOMPARE(names.join('|'), QString("NGame|NStyle|NAbout|GameMoves"));
        // The first letter of the style menu is a Latin C.
        QCOMPARE(seen[1].at(0).unicode(), ushort('C'));
    } else {
        TMenuItem* parent = Form1->Component<TMenuItem>(path.toStdString());
        for (int i = 0; i < parent->Count(); ++i)
            collect(parent->Items(i));
    }
    QCOMPARE(seen.join('|'), captions);
}

void TestWindow::fixedSizeWithoutMaximize()
{
    Form1->Show();
    QWidget* window = Form1->Handle();
    // Equal minimum and maximum sizes leave the user no room to resize the window.
    QCOMPARE(window->minimumSize(), window->maximumSize());
    QVERIFY(!(window->windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(window->windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(window->windowFlags() & Qt::WindowCloseButtonHint);
    // Stays in the taskbar, so that it can be brought back once minimized.
    QCOMPARE(window->windowType(), Qt::Window);
}

void TestWindow::picture_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<QRgb>("fill");
    QTest::newRow("amber") << 1 << qRgb(255, 204, 102);
    QTest::newRow("black") << 2 << qRgb(0, 0, 0);
    QTest::newRow("blue") << 3 << qRgb(0, 102, 255);
}

void TestWindow::picture()
{
    QFETCH(int, style);
    QFETCH(QRgb, fill);
    Form1->Show();
    // The style is set directly, so this test covers the drawing alone and does not rely on the
    // menu.
    TileStyle = style;
    SetGame("1234/5.67/89ab/cdef");
    const QImage picture = ClientPicture();
    QCOMPARE(picture.size(), QSize(200, 200));
    const QRgb black = qRgb(0, 0, 0);
    const QRgb gap = Rgb(clMenu);
    const QRgb hole = Rgb(clBtnHighlight);
    // If the gap had the colour of the hole or the fill, the gap checks below could not tell a
    // painted gap from an overrun.
    QVERIFY(gap != hole && gap != fill);

    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) {
            const int x = col * CellPitch;
            const int y = row * CellPitch;
            const bool isHole = col == 1 && row == 1;
            const QByteArray where = QByteArray("cell ") + QByteArray::number(col) + "," + QByteArray::number(row);
            // Samples each side near both ends and in the middle. The black outline is at offsets
            // 0 and 48 and the gap at 49: for column 2 that is x = 100, 148 and 149.
            for (int t : {1, 24, 47}) {
                QVERIFY2(picture.pixel(x, y + t) == black && picture.pixel(x + 48, y + t) == black, where);
                QVERIFY2(picture.pixel(x + t, y) == black && picture.pixel(x + t, y + 48) == black, where);
                QVERIFY2(picture.pixel(x + 49, y + t) == gap && picture.pixel(x + t, y + 49) == gap, where);
            }
            // Left of x + 15 and above y + 10 there is only the fill.
            const QRgb inside = isHole ? hole : fill;
            // Offsets 1 to 47 are the inside of the outline. For a tile only the part clear of its
            // number is compared, but for the hole every pixel is, which also proves that no
            // number is drawn there.
            for (int py = y + 1; py < y + 48; ++py)
                for (int px = x + 1; px < x + 48; ++px)
                    if (isHole || px < x + 15 || py < y + 10)
                        QVERIFY2(picture.pixel(px, py) == inside, where + " at " + QByteArray::number(px) + "," +
                                                                      QByteArray::number(py));
            if (isHole)
                continue;
            // Starts far above any offset in a cell, so a tile without a white pixel keeps 1000
            // and fails the range checks below.
            int whiteLeft = 1000, whiteTop = 1000;
            for (int py = y + 1; py < y + 48; ++py)
                for (int px = x + 1; px < x + 48; ++px)
                    if (picture.pixel(px, py) == qRgb(255, 255, 255)) {
                        // Keeps the smallest offsets from the cell's corner, that is, the left and
                        // top edges of the drawn number.
                        whiteLeft = std::min(whiteLeft, px - x);
                        whiteTop = std::min(whiteTop, py - y);
                    }
            // The number's white starts close to its anchor at (x + 15, y + 10).
            QVERIFY2(whiteLeft >= 15 && whiteLeft <= 19, where + " left " + QByteArray::number(whiteLeft));
            QVERIFY2(whiteTop >= 10 && whiteTop <= 16, where + " top " + QByteArray::number(whiteTop));
        }
    }
}

void TestWindow::drawingOutsidePaintSurvives()
{
    Form1->Show();
    QVERIFY(QTest::qWaitForWindowExposed(Form1->Handle()));
    // The picture itself is dropped; it is taken here so that painting left over from the show is
    // done before the direct drawing.
    ClientPicture();
    // Drawn straight onto the window, as a move does, with no paint asked for.
    Game = GameFrom("1234/5678/9abc/def.");
    Form1->DrawBoard();
    // The colour value holds blue, green and red from the high byte down, so 0x0000FF is red and
    // is read back as 255, 0, 0.
    Form1->Canvas->Brush.Color = 0x0000FF;
    // The square lies inside the hole at column 3, row 3, which starts at pixel 150. Pixel 165
    // must show it, while 175 must still show the hole drawn by DrawBoard.
    Form1->Canvas->Rectangle(160, 160, 170, 170);
    const QImage picture = ClientPicture();
    QCOMPARE(picture.pixel(165, 165), qRgb(255, 0, 0));
    QCOMPARE(picture.pixel(175, 175), Rgb(clBtnHighlight));
    QCOMPARE(picture.pixel(3, 45), qRgb(255, 204, 102));
}

void TestWindow::repaintKeepsTheBoard()
{
    Form1->Show();
    SetGame("fedc/ba98/7654/321.", 3);
    const QImage before = ClientPicture();
    Form1->Invalidate();
    // Forces a paint at once. It must only draw: the rows, the count and the picture all stay the
    // same.
    ClientArea()->repaint();
    QCOMPARE(ClientPicture(), before);
    QCOMPARE(RowsOf(Game), std::string("fedc/ba98/7654/321."));
    QCOMPARE(Game.MoveCount, 3);
}

void TestWindow::boardHoldsStillThroughAGame_data()
{
    QTest::addColumn<int>("points");
    QTest::addColumn<int>("moves");
    QTest::addColumn<bool>("oneRow");
    // Qt's own default with no desktop settings is 9 pt, KDE Plasma's 10 pt, GNOME's (through Qt's
    // GTK theme) 11 pt, where the counter takes a second row.
    for (int points : {8, 9, 10, 11, 14, 18})
        for (int moves : {0, 9, 99, 100, 999, 9999})
            QTest::addRow("%d pt, %d moves", points, moves) << points << moves << (points <= 10);
}

void TestWindow::boardHoldsStillThroughAGame()
{
    QFETCH(int, points);
    QFETCH(int, moves);
    QFETCH(bool, oneRow);
    // The interface font is the desktop's before the program starts.
    FreeGameWindow();
    QFont font = FDefaultFont;
    font.setPointSize(points);
    QApplication::setFont(font);
    QVERIFY(ShowGameWindow());
    // The layout right after the first deal is the standard for the two later measurements.
    const TPlaced dealt = Placed();
    QVERIFY2(CounterFault().isEmpty(), CounterFault());
    // All items are on one row when every top equals the first one.
    if (oneRow)
        QVERIFY2(dealt.itemTops.count(dealt.itemTops.front()) == dealt.itemTops.size(), Describe(dealt));

    if (moves == 0) {
        // A count of 0 cannot come from a solving press, so this row deals again from the menu and
        // no question opens.
        MenuAction("NNewGame")->trigger();
    } else {
        // The press that makes the count solves the board, so the question opens over it.
        SetGame("1234/5678/9abc/de.f", moves - 1);
        TPlaced asked;
        // Starts as a fault, so the check below fails if the question never opens to replace it.
        QByteArray counterWhileAsked = "the question did not open";
        auto box = AnswerNextBox([&](QMessageBox* open) {
            // Measured while the question is open, the one moment when the full count is in the
            // caption: Yes sets it back to 0.
            asked = Placed();
            counterWhileAsked = CounterFault();
            ClickButton("&Yes")(open);
        });
        Press(CellCentre(3, 3));
        QVERIFY(box->shown);
        // The leading space keeps 100 from matching inside a longer number such as 1100.
        QCOMPARE(box->text.contains(QString(" %1 ходов").arg(moves)), true);
        QVERIFY2(asked == dealt, "at the question: " + Describe(asked) + "; at the deal: " + Describe(dealt));
        QVERIFY2(counterWhileAsked.isEmpty(), counterWhileAsked);
    }
    // And the next deal lays the window out as the first did.
    QCOMPARE(Form1->GameMoves->Caption(), MovesCaption(0));
    const TPlaced again = Placed();
    QVERIFY2(again == dealt, "at the next deal: " + Describe(again) + "; at the first: " + Describe(dealt));
}

void TestWindow::boxesShowTheirLinesWhole_data()
{
    BoxRows();
}

void TestWindow::boxesShowTheirLinesWhole()
{
    QFETCH(QString, box);
    Form1->Show();
    QVERIFY(QTest::qWaitForWindowExposed(Form1->Handle()));
    // The answer is set up before OpenBox is called, since that call opens the box.
    auto seen = AnswerNextBox(box == "credits" ? ClickButton("OK") : ClickButton("&Yes"));
    if (box == "question")
        SetGame("1234/5678/9abc/de.f", 41);
    OpenBox(box);
    QVERIFY(seen->shown);
    QCOMPARE(seen->text.count('\n'), 1);
    // One line break in the text and two lines on screen together mean that neither line was
    // wrapped.
    QCOMPARE(seen->textLines, 2);
    QVERIFY(!seen->textCut);
    QVERIFY(seen->screen.contains(seen->frame));
    // No resize may be recorded, so the box has its final size from the start.
    QCOMPARE(seen->resizedTo, QList<QSize>{});
    const QByteArray off = OffCentre(seen->frame, seen->screen, 2);
    QVERIFY2(off.isEmpty(), off.constData());
    // Kept above the game's window by the window manager, not a window of its own.
    QCOMPARE(seen->owner, Form1->Handle()->windowHandle());
}

void TestWindow::pressesWhileABoxIsOpen_data()
{
    BoxRows();
}

void TestWindow::pressesWhileABoxIsOpen()
{
    QFETCH(QString, box);
    Form1->Show();
    QVERIFY(QTest::qWaitForWindowExposed(Form1->Handle()));
    // The hole is at column 3, row 3 in both, with a tile beside it that could move.
    const std::string rows = box == "credits" ? "1234/5678/9abc/def." : "1234/5678/9abc/de.f";
    SetGame(rows, 5);
    std::string boardWhileOpen;
    int movesWhileOpen = -1;
    auto seen = AnswerNextBox([&](QMessageBox* open) {
        // Read inside the handler, after the solving move, so only the presses made below can
        // cause a difference.
        const std::string before = RowsOf(Game);
        // Tile f to the left of the hole and tile c above it could both move, so either press
        // would change the board if it got through.
        PressThroughWindow(CellCentre(2, 3));
        PressThroughWindow(CellCentre(3, 2));
        // On a change the new rows are stored instead, so the failed comparison prints them.
        boardWhileOpen = RowsOf(Game) == before ? "unchanged" : RowsOf(Game);
        movesWhileOpen = Game.MoveCount;
        // No is chosen for the question, since Yes would deal a new board.
        ClickButton(box == "credits" ? "OK" : "&No")(open);
    });
    OpenBox(box);
    QVERIFY(seen->shown);
    QCOMPARE(boardWhileOpen, std::string("unchanged"));
    // The credits keep the count at 5. The solving press is counted before the question opens,
    // which makes it 6.
    QCOMPARE(movesWhileOpen, box == "credits" ? 5 : 6);
}

QTEST_MAIN(TestWindow)
#include "tst_window.moc"
