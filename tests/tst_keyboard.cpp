// Playing by keyboard: the cursor's moves, the slides, where it is drawn, and mouse play unchanged.
#include "tests/windowfixture.h"

#include "gui/menubar_p.h"

#include <QAccessible>
#include <QKeySequence>
#include <QMenu>
#include <QPointer>

namespace {

// Keys as written in the tables: "Left Left Space", "Ctrl+Right".
void Keys(const QString& keys)
{
    for (const QString& key : keys.split(' ', Qt::SkipEmptyParts)) {
        const QKeyCombination combination = QKeySequence(key)[0];
        QTest::keyClick(ClientArea(), combination.key(), combination.keyboardModifiers());
    }
}

// The cursor's ring inside the cell at (col, row): black, white and black, 3 to 5 pixels in.
bool RingAt(const QImage& picture, int col, int row)
{
    // Each band's column and row inside the cell, on the left or top side and on the right or bottom.
    struct TBand {
        int near, far;
        QRgb colour;
    };
    static const TBand Bands[] = {
        {3, 45, qRgb(0, 0, 0)},
        {4, 44, qRgb(255, 255, 255)},
        {5, 43, qRgb(0, 0, 0)},
    };
    const int x = col * CellPitch, y = row * CellPitch;
    for (const TBand& band : Bands)
        for (int t : {8, 24, 40})
            for (const QPoint& at : {QPoint(x + band.near, y + t), QPoint(x + t, y + band.near),
                                     QPoint(x + band.far, y + t), QPoint(x + t, y + band.far)})
                if (picture.pixel(at) != band.colour)
                    return false;
    return true;
}

// The first pixel where two pictures differ outside the cell at (col, row), or none.
QString DifferenceOutside(const QImage& a, const QImage& b, int col, int row)
{
    const QRect cell(col * CellPitch, row * CellPitch, CellPitch, CellPitch);
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (!cell.contains(x, y) && a.pixel(x, y) != b.pixel(x, y))
                return QStringLiteral("%1,%2").arg(x).arg(y);
    return {};
}

// The offscreen platform leaves a closed submenu the focused window, where a window system
// gives the keys back to the window the submenu belongs to. A box is left as it is: bringing
// the window back after its own box is the game's part.
void KeysBackAfterPopups()
{
    QApplication::processEvents();
    const QWindow* focus = QGuiApplication::focusWindow();
    if (QApplication::activePopupWidget() || QApplication::activeModalWidget() || !focus ||
        focus->type() != Qt::Popup || focus->isVisible())
        return;
    Form1->Handle()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Form1->Handle()));
}

// The submenu that last had the keys.
QPointer<QWidget> LastPopup;

// A step as a player takes it: a key where the keyboard is now (the open submenu, or the
// focused widget); "Late<key>", a key typed so soon after the last that the window system
// still gives it to the submenu the last one closed; "Flicker", that submenu made the active
// window for a moment, as the window system may still tell of its grab once it has closed; or
// "Click<n>", a click on the bar's nth item.
void Step(const QString& step)
{
    KeysBackAfterPopups();
    if (step == "Flicker") {
        QVERIFY2(LastPopup && !LastPopup->isVisible(), "no submenu has just closed to flicker");
        QT_WARNING_PUSH
        QT_WARNING_DISABLE_DEPRECATED
        QApplication::setActiveWindow(LastPopup);
        QApplication::setActiveWindow(Form1->Handle());
        QT_WARNING_POP
        return;
    }
    if (step.startsWith("Click")) {
        auto* bar = Form1->Handle()->findChild<TMenuBarWidget*>(QStringLiteral("MenuBar"));
        QVERIFY(bar);
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->ItemRects().at(step.mid(5).toInt()).center());
        return;
    }
    const bool late = step.startsWith("Late");
    const QKeyCombination combination = QKeySequence(late ? step.mid(4) : step)[0];
    QWidget* target = QApplication::activePopupWidget();
    if (!target)
        target = QApplication::focusWidget();
    if (late) {
        QVERIFY2(LastPopup && !LastPopup->isVisible(), qPrintable("no submenu has just closed for " + step));
        target = LastPopup;
    }
    QVERIFY2(target, qPrintable("nothing has the keys for " + step));
    if (QApplication::activePopupWidget())
        LastPopup = QApplication::activePopupWidget();
    QTest::keyClick(target, combination.key(), combination.keyboardModifiers());
}

QAccessibleInterface* BoardCell(int col, int row)
{
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(Form1->Handle());
    for (int i = 0; window && i < window->childCount(); ++i)
        if (QAccessibleInterface* child = window->child(i); child->role() == QAccessible::Table)
            return child->tableInterface()->cellAt(row, col);
    return nullptr;
}

}  // namespace

class TestKeyboard : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void cursorRules_data();
    void cursorRules();
    void cursorOnTheHoleAtEveryDeal_data();
    void cursorOnTheHoleAtEveryDeal();
    void keyboardGameToTheQuestion();
    void keysNeverLost_data();
    void keysNeverLost();
    void cursorDrawn_data();
    void cursorDrawn();
    void mousePlayPixelIdentical_data();
    void mousePlayPixelIdentical();
};

void TestKeyboard::init()
{
    QVERIFY(ShowGameWindow());
}

void TestKeyboard::cleanup()
{
    FreeGameWindow();
}

void TestKeyboard::cursorRules_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QPoint>("cursor");
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("moves");
    const QString middle = "1234/5.67/89ab/cdef";
    // The cursor starts on the hole.
    QTest::newRow("one step each way") << middle << "Right" << QPoint(2, 1) << middle << 0;
    QTest::newRow("up and down") << middle << "Up Down Down" << QPoint(1, 2) << middle << 0;
    QTest::newRow("stays at the left edge") << "1234/.567/89ab/cdef" << "Left Left" << QPoint(0, 1) << "1234/.567/89ab/cdef" << 0;
    QTest::newRow("stays at the top edge") << "1.23/4567/89ab/cdef" << "Up" << QPoint(1, 0) << "1.23/4567/89ab/cdef" << 0;
    QTest::newRow("stays at the right edge") << "1234/567./89ab/cdef" << "Right Right" << QPoint(3, 1) << "1234/567./89ab/cdef" << 0;
    QTest::newRow("stays at the bottom edge") << "1234/5678/9abc/d.ef" << "Down" << QPoint(1, 3) << "1234/5678/9abc/d.ef" << 0;
    QTest::newRow("into the top-left corner") << middle << "Up Left Up Left" << QPoint(0, 0) << middle << 0;
    QTest::newRow("into the bottom-right corner") << middle << "Down Right Down Right Down Right Right" << QPoint(3, 3) << middle << 0;
    // Space and Return slide the tile the cursor is on, which takes the cursor with it.
    QTest::newRow("Space on the left neighbour") << middle << "Left Space" << QPoint(1, 1) << "1234/.567/89ab/cdef" << 1;
    QTest::newRow("Return on the upper neighbour") << middle << "Up Return" << QPoint(1, 1) << "1.34/5267/89ab/cdef" << 1;
    QTest::newRow("Enter on the right neighbour") << middle << "Right Enter" << QPoint(1, 1) << "1234/56.7/89ab/cdef" << 1;
    QTest::newRow("Space on the lower neighbour") << middle << "Down Space" << QPoint(1, 1) << "1234/5967/8.ab/cdef" << 1;
    QTest::newRow("Space twice slides the tile back") << middle << "Left Space Space" << QPoint(0, 1) << middle << 2;
    QTest::newRow("two tiles in turn") << middle << "Left Space Left Down Space" << QPoint(0, 1) << "1234/8567/.9ab/cdef" << 2;
    QTest::newRow("Space on the hole") << middle << "Space Return" << QPoint(1, 1) << middle << 0;
    QTest::newRow("Space on a diagonal neighbour") << middle << "Up Left Space" << QPoint(0, 0) << middle << 0;
    QTest::newRow("Return two away in the row") << middle << "Right Right Return" << QPoint(3, 1) << middle << 0;
    QTest::newRow("arrows with Ctrl or Alt do nothing") << middle << "Ctrl+Left Alt+Up" << QPoint(1, 1) << middle << 0;
    QTest::newRow("Space with Ctrl does nothing") << middle << "Left Ctrl+Space" << QPoint(0, 1) << middle << 0;
    QTest::newRow("other keys do nothing") << middle << "Left Tab A 5 Home Escape" << QPoint(0, 1) << middle << 0;
}

void TestKeyboard::cursorRules()
{
    QFETCH(QString, start);
    QFETCH(QString, keys);
    QFETCH(QPoint, cursor);
    QFETCH(QString, after);
    QFETCH(int, moves);
    SetGame(start.toStdString(), 4);
    Keys(keys);
    QCOMPARE(QPoint(Cursor.Cell.Col, Cursor.Cell.Row), cursor);
    QCOMPARE(QString::fromStdString(RowsOf(Game)), after);
    QCOMPARE(Game.MoveCount, 4 + moves);
    QCOMPARE(Form1->GameMoves->Caption(), MovesCaption(4 + moves));
    // Whatever the board's own focus machinery holds is the cursor.
    QCOMPARE(QPoint(Form1->FocusedCol(), Form1->FocusedRow()), cursor);
}

void TestKeyboard::cursorOnTheHoleAtEveryDeal_data()
{
    QTest::addColumn<QString>("deal");
    QTest::newRow("Новая игра") << "NNewGame";
    QTest::newRow("Yes at the end") << "Yes";
}

void TestKeyboard::cursorOnTheHoleAtEveryDeal()
{
    QFETCH(QString, deal);
    // Somewhere away from the hole first.
    SetGame("1234/5678/9abc/de.f", 6);
    Keys("Left Up Right");
    QCOMPARE(QPoint(Cursor.Cell.Col, Cursor.Cell.Row), QPoint(2, 2));
    if (deal == "Yes") {
        auto box = AnswerNextBox(ClickButton("&Yes"));
        Keys("Down Right Space");
        QVERIFY(box->shown);
    } else {
        MenuAction(deal.toLatin1())->trigger();
    }
    QCOMPARE(Game.MoveCount, 0);
    QCOMPARE(QPoint(Cursor.Cell.Col, Cursor.Cell.Row), QPoint(Game.HoleCol, Game.HoleRow));
    QCOMPARE(QPoint(Form1->FocusedCol(), Form1->FocusedRow()), QPoint(Game.HoleCol, Game.HoleRow));
}

void TestKeyboard::keyboardGameToTheQuestion()
{
    // Two moves from the solved board; the last Space asks the question, as the last click does.
    SetGame("1234/5678/9abc/d.ef", 3);
    std::shared_ptr<TBoxSeen> box;
    QString captionWhileOpen;
    std::string rowsWhileOpen;
    Keys("Right Space");
    QCOMPARE(Game.MoveCount, 4);
    box = AnswerNextBox([&](QMessageBox* open) {
        captionWhileOpen = QString::fromStdString(Form1->GameMoves->Caption());
        rowsWhileOpen = RowsOf(Game);
        ClickButton("&Yes")(open);
    });
    Keys("Right Right Return");
    QVERIFY(box->shown);
    QCOMPARE(box->text, Question(5));
    QCOMPARE(captionWhileOpen, QString("Ходов: 5"));
    QCOMPARE(rowsWhileOpen, std::string("1234/5678/9abc/def."));
    QVERIFY(IsDealtBoard(Game));
    QCOMPARE(Game.MoveCount, 0);
}

void TestKeyboard::keysNeverLost_data()
{
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("answer");
    // The bar: Игра (Новая игра, Выход), Cтиль (Тармик, Классик, Стандарт), ??? and the counter.
    // Into the bar and out again, at each depth.
    QTest::newRow("F10, Escape") << "F10 Escape" << "";
    QTest::newRow("onto the counter, Escape") << "F10 Left Escape" << "";
    QTest::newRow("onto ???, Escape") << "F10 Right Right Escape" << "";
    QTest::newRow("into Cтиль after the counter, Escape") << "F10 Left Left Left Escape" << "";
    QTest::newRow("round to Игра by Right, Escape") << "F10 Right Right Right Right Escape" << "";
    QTest::newRow("round to Игра by Left, Escape") << "F10 Left Left Left Left Escape" << "";
    QTest::newRow("round twice, Escape") << "F10 Left Right Left Right Right Left Escape" << "";
    // Each item chosen, straight from F10 and after the bar held the keys.
    QTest::newRow("Новая игра") << "F10 Return" << "";
    QTest::newRow("Новая игра after the counter") << "F10 Left Right Return" << "";
    QTest::newRow("Новая игра round by Right") << "F10 Right Right Right Right Return" << "";
    QTest::newRow("Тармик") << "F10 Right Return" << "";
    QTest::newRow("Классик after ???") << "F10 Right Right Left Down Return" << "";
    QTest::newRow("Стандарт after the counter") << "F10 Left Left Left Down Down Return" << "";
    QTest::newRow("Return on the counter") << "F10 Left Return" << "";
    // The credits box, closed each way.
    QTest::newRow("??? by Left, box closed by Return") << "F10 Left Left Return" << "Return";
    QTest::newRow("??? by Right, box closed by Escape") << "F10 Right Right Return" << "Escape";
    QTest::newRow("??? after Cтиль, box closed by OK") << "F10 Right Right Right Left Return" << "OK";
    // Keys typed quickly, the next one already on its way to the submenu the last one closed.
    QTest::newRow("??? typed quickly, box closed by OK") << "F10 Left LateLeft Return" << "OK";
    QTest::newRow("into Cтиль and on to ??? quickly") << "F10 Right LateRight LateReturn" << "Return";
    QTest::newRow("on to ??? quickly, the closed submenu active a moment")
        << "F10 Right LateRight Flicker LateReturn" << "Return";
    // The bar opened by a click on each item, then the keys.
    QTest::newRow("click on Игра, Escape") << "Click0 Escape" << "";
    QTest::newRow("click on Cтиль, Классик") << "Click1 Down Return" << "";
    QTest::newRow("click on Игра, Left onto the counter, Return") << "Click0 Left Return" << "";
    QTest::newRow("click on Игра, Left, Left, Escape") << "Click0 Left Left Escape" << "";
    QTest::newRow("click on ???, box closed by OK") << "Click2" << "OK";
    QTest::newRow("click on the counter") << "Click3" << "";
    // The question at the end of a game, answered Yes by Return and by a click.
    QTest::newRow("the question, Return") << "Right Space" << "Return";
    QTest::newRow("the question, Yes clicked") << "Right Space" << "&Yes";
    QTest::newRow("the bar, then the question") << "F10 Left Escape Right Space" << "&Yes";
}

void TestKeyboard::keysNeverLost()
{
    QFETCH(QString, steps);
    QFETCH(QString, answer);
    Form1->Handle()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Form1->Handle()));
    // One slide from the end, the cursor on the hole at the bottom row's third cell.
    SetGame("1234/5678/9abc/de.f", 3);
    std::shared_ptr<TBoxSeen> box;
    if (answer == "Return")
        box = AnswerNextBox(PressKey(Qt::Key_Return));
    else if (answer == "Escape")
        box = AnswerNextBox(PressKey(Qt::Key_Escape));
    else if (!answer.isEmpty())
        box = AnswerNextBox(ClickButton(answer));
    for (const QString& step : steps.split(' '))
        Step(step);
    if (box)
        QTRY_VERIFY(box->shown);
    QTRY_VERIFY(!QApplication::activeModalWidget());
    QVERIFY(!QApplication::activePopupWidget());
    KeysBackAfterPopups();

    // The cursor's cell is focused, and Left or Right moves it.
    QCOMPARE(QApplication::focusWidget(), ClientArea());
    QCOMPARE(QPoint(Form1->FocusedCol(), Form1->FocusedRow()), QPoint(Cursor.Cell.Col, Cursor.Cell.Row));
    QAccessibleInterface* cell = BoardCell(Cursor.Cell.Col, Cursor.Cell.Row);
    QVERIFY(cell && cell->state().focused);
    const TCell before = Cursor.Cell;
    const bool left = Cursor.Cell.Col > 0;
    Step(left ? "Left" : "Right");
    QCOMPARE(QPoint(Cursor.Cell.Col, Cursor.Cell.Row), QPoint(before.Col + (left ? -1 : 1), before.Row));
    QCOMPARE(QPoint(Form1->FocusedCol(), Form1->FocusedRow()), QPoint(Cursor.Cell.Col, Cursor.Cell.Row));
}

void TestKeyboard::cursorDrawn_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QPoint>("cell");
    // On a tile with a one-digit and a two-digit number, and on the hole, in every style.
    for (int style : {1, 2, 3}) {
        const QByteArray name = QByteArray("style ") + QByteArray::number(style);
        QTest::newRow(name + ", tile 5") << style << "Left" << QPoint(0, 1);
        QTest::newRow(name + ", tile 15") << style << "Down Down Right Right" << QPoint(3, 3);
        QTest::newRow(name + ", the hole") << style << "Up Down" << QPoint(1, 1);
        QTest::newRow(name + ", at an edge") << style << "Up Up" << QPoint(1, 0);
    }
}

void TestKeyboard::cursorDrawn()
{
    QFETCH(int, style);
    QFETCH(QString, keys);
    QFETCH(QPoint, cell);
    TileStyle = style;
    SetGame("1234/5.67/89ab/cdef");
    const QImage hidden = ClientPicture();
    Keys(keys);
    const QImage shown = ClientPicture();
    QVERIFY2(RingAt(shown, cell.x(), cell.y()), "no ring inside the cursor's cell");
    QCOMPARE(DifferenceOutside(shown, hidden, cell.x(), cell.y()), QString());
    // The cell's own outline and number stay.
    const int x = cell.x() * CellPitch, y = cell.y() * CellPitch;
    QCOMPARE(shown.pixel(x, y + 24), qRgb(0, 0, 0));
    QCOMPARE(shown.pixel(x + 48, y + 24), qRgb(0, 0, 0));
    QCOMPARE(shown.pixel(x + 49, y + 24), Rgb(clMenu));
    // A repaint keeps it.
    Form1->Invalidate();
    QCOMPARE(ClientPicture(), shown);
}

void TestKeyboard::mousePlayPixelIdentical_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QPoint>("press");
    QTest::addColumn<Qt::MouseButton>("button");
    // The board and the presses are the same with and without the keyboard first.
    QTest::newRow("a press that moves") << "Right Right" << CellCentre(0, 1) << Qt::LeftButton;
    QTest::newRow("a press that moves nothing") << "Down" << CellCentre(3, 3) << Qt::LeftButton;
    QTest::newRow("a press on the cursor's tile") << "Left" << CellCentre(0, 1) << Qt::LeftButton;
    QTest::newRow("a right press") << "Up" << CellCentre(1, 0) << Qt::RightButton;
    QTest::newRow("a middle press") << "Left" << CellCentre(2, 2) << Qt::MiddleButton;
    QTest::newRow("a slide by Space, then a press") << "Left Space" << CellCentre(2, 1) << Qt::LeftButton;
}

void TestKeyboard::mousePlayPixelIdentical()
{
    QFETCH(QString, keys);
    QFETCH(QPoint, press);
    QFETCH(Qt::MouseButton, button);
    // First by the keyboard, then the mouse.
    SetGame("1234/5.67/89ab/cdef", 2);
    Keys(keys);
    const std::string played = RowsOf(Game);
    const int moves = Game.MoveCount;
    Press(press, button);
    const QImage afterKeys = ClientPicture();
    const std::string rowsAfterKeys = RowsOf(Game);

    // The same board by the mouse alone.
    SetGame(played, moves);
    Press(press, button);
    QCOMPARE(RowsOf(Game), rowsAfterKeys);
    QCOMPARE(ClientPicture(), afterKeys);
}

QTEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
