// Soak test: many random presses, keys, menu commands and accessible actions on the real window, checking the game after each one.
#include "tests/boardfixture.h"
#include "tests/windowfixture.h"
#include "ui/Unit1.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeySequence>
#include <QMenu>
#include <QMessageBox>
#include <QRegularExpression>
#include <QStyleHints>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

unsigned EnvNumber(const char* name, unsigned fallback)
{
    const char* text = std::getenv(name);
    return text && *text ? static_cast<unsigned>(std::strtoul(text, nullptr, 0)) : fallback;
}

// Every action reachable from the menu bar, submenus included.
void CollectActions(const QList<QAction*>& actions, std::vector<QAction*>& into)
{
    for (QAction* action : actions) {
        into.push_back(action);
        if (QMenu* menu = action->menu())
            CollectActions(menu->actions(), into);
    }
}

// Positions where the cell arithmetic has its edges: both ends of each pitch and the gap pixel.
constexpr std::array<int, 11> EdgeCoords = {0, 1, 48, 49, 50, 99, 100, 149, 150, 198, 199};

QtMessageHandler PreviousHandler = nullptr;

// The offscreen platform says what it cannot do at every fixed-size relayout and every open
// submenu; it is about the platform, not the game.
void QuietPlatform(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtWarningMsg && text.startsWith(QLatin1String("This plugin does not support ")))
        return;
    PreviousHandler(type, context, text);
}

}  // namespace

class SoakTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void randomPressesAndCommands();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // What one modal box was and how it was answered.
    struct TAnswer {
        QString title;
        QString text;
        QString button;
    };

    void AnswerModal();
    void Press();
    void ModelPress(const QPoint& pos, Qt::MouseButton button);
    void Key();
    void ModelKey(int key, Qt::KeyboardModifiers modifiers);
    void ModelSlide(int col, int row);
    void Command();
    void RunCommand(QAction* action, const std::function<void()>& fire);
    void AccessibleAction();
    void SetOneMoveFromSolved();
    void AdoptDeal(const char* what);
    void Resync(const char* what);
    bool Step();
    void Check(const char* what);
    QString Where() const;

    std::mt19937 FRandom;
    unsigned FSeed = 0;
    long FEvent = 0;
    QString FLast;
    QWidget* FClient = nullptr;
    std::vector<QAction*> FActions;
    bool FEventDone = true;
    // The answered question whose outcome the model has not taken in yet.
    std::optional<TAnswer> FPending;
    bool FReshow = false;
    // Questions the model expects (moves onto a solved board) and questions asked.
    long FExpected = 0;
    long FQuestions = 0;

    // The game as the presses so far should have left it, with the keyboard's cursor.
    TGame FModel;
    TCursor FCursor;
    long FNoAnswers = 0;
    QString FFault;
};

QString SoakTest::Where() const
{
    return QStringLiteral("seed %1 (MIRDONY_SOAK_SEED), event %2, after %3").arg(FSeed).arg(FEvent).arg(FLast);
}

void SoakTest::initTestCase()
{
    FSeed = EnvNumber("MIRDONY_SOAK_SEED", 20070101u);
    FRandom.seed(FSeed);
    qInfo("soak seed %u", FSeed);
    PreviousHandler = qInstallMessageHandler(QuietPlatform);

    InitializeApplication();
    Application->CreateForm(Form1);
    Form1->Show();

    FClient = Form1->Handle()->findChild<QWidget*>(QStringLiteral("ClientArea"));
    QVERIFY(FClient);
    QWidget* bar = Form1->Handle()->findChild<QWidget*>(QStringLiteral("MenuBar"));
    QVERIFY(bar);
    CollectActions(bar->actions(), FActions);
    const QStringList wanted = {"NGame", "NNewGame", "NEscape", "NStyle", "NTarmik", "NKlassik", "NStandart", "NAbout", "GameMoves"};
    for (const QString& name : wanted)
        QVERIFY2(std::any_of(FActions.begin(), FActions.end(), [&](QAction* a) { return a->objectName() == name; }),
                 qPrintable("no menu action " + name));
    // "Выход" would end the run.
    std::erase_if(FActions, [](QAction* a) { return a->objectName() == QLatin1String("NEscape"); });

    FClient->installEventFilter(this);
    FLast = QStringLiteral("the first deal");
    AdoptDeal("the first deal");
    QVERIFY2(FFault.isEmpty(), qPrintable(FFault));
}

// Follows every press that reaches the client area: a left press on a neighbour of the hole
// slides that tile. The gap pixel of a pitch belongs to the cell before it. The second press
// of a double click comes as the double-click event alone, and it is a press all the same.
bool SoakTest::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == FClient && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        ModelPress(mouse->position().toPoint(), mouse->button());
    }
    if (watched == FClient && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        ModelKey(key->key(), key->modifiers());
    }
    return false;
}

// The tile at (col, row) slides if it is beside the hole, and takes the cursor with it.
void SoakTest::ModelSlide(int col, int row)
{
    if (std::abs(col - FModel.HoleCol) + std::abs(row - FModel.HoleRow) != 1)
        return;
    CellAt(FModel, HoleOf(FModel)) = CellAt(FModel, {col, row});
    CellAt(FModel, {col, row}) = HoleValue;
    FCursor.Cell = HoleOf(FModel);
    FModel.HoleCol = static_cast<std::uint8_t>(col);
    FModel.HoleRow = static_cast<std::uint8_t>(row);
    ++FModel.MoveCount;
    if (IsBoardSolved(FModel))
        ++FExpected;
}

// Arrows move the cursor within the board, Space and Return play the cell it is on; with Ctrl
// or Alt, and for other keys, nothing happens.
void SoakTest::ModelKey(int key, Qt::KeyboardModifiers modifiers)
{
    if (FPending)
        Resync("a key after the question");
    if (!FFault.isEmpty() || (modifiers & (Qt::ControlModifier | Qt::AltModifier)))
        return;
    switch (key) {
    case Qt::Key_Left: FCursor.Cell = CellBeside(FCursor.Cell, -1, 0); break;
    case Qt::Key_Right: FCursor.Cell = CellBeside(FCursor.Cell, 1, 0); break;
    case Qt::Key_Up: FCursor.Cell = CellBeside(FCursor.Cell, 0, -1); break;
    case Qt::Key_Down: FCursor.Cell = CellBeside(FCursor.Cell, 0, 1); break;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter: ModelSlide(FCursor.Cell.Col, FCursor.Cell.Row); break;
    default: return;
    }
    FCursor.Shown = true;
}

void SoakTest::ModelPress(const QPoint& pos, Qt::MouseButton button)
{
    // The press before this one may have ended a game within the same click.
    if (FPending)
        Resync("a press after the question");
    // Any press hides the cursor; a left one takes it to the pressed cell.
    FCursor.Shown = false;
    if (button == Qt::LeftButton && FFault.isEmpty()) {
        FCursor.Cell = {pos.x() / CellPitch, pos.y() / CellPitch};
        ModelSlide(FCursor.Cell.Col, FCursor.Cell.Row);
    }
}

// Brings the model up to the answer of the last question.
void SoakTest::Resync(const char* what)
{
    const QString button = FPending->button;
    FPending.reset();
    if (button == QLatin1String("&No")) {
        ++FNoAnswers;
        // No closes the window (the program would exit); the game is left as it was.
        if (Form1->Handle()->isVisible())
            FFault = QString::fromUtf8(what) + ": the window stayed open after No";
        FReshow = true;
        return;
    }
    if (button != QLatin1String("&Yes")) {
        FFault = QString::fromUtf8(what) + ": the question had a button " + button;
        return;
    }
    if (!Form1->Handle()->isVisible())
        FFault = QString::fromUtf8(what) + ": the window closed after Yes";
    FModel.MoveCount = 0;
    // Every deal puts the cursor on its hole.
    FCursor.Cell = HoleOf(Game);
    Check(what);
    FModel = Game;
}

// Answers whatever modal box is up with one of its buttons, at random.
void SoakTest::AnswerModal()
{
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) {
        // The box may not be up yet; look again while its event loop runs.
        if (!FEventDone)
            QTimer::singleShot(0, this, &SoakTest::AnswerModal);
        return;
    }
    const QList<QAbstractButton*> buttons = box->buttons();
    if (buttons.isEmpty()) {
        FFault = "a message box without buttons: " + box->text();
        box->close();
        return;
    }
    QAbstractButton* chosen = buttons[std::uniform_int_distribution<int>(0, int(buttons.size()) - 1)(FRandom)];
    const TAnswer answer{box->windowTitle(), box->text(), chosen->text()};
    if (answer.title == QLatin1String("Confirm")) {
        ++FQuestions;
        const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("Вы сделали (\\d+) ходов")).match(answer.text);
        if (!match.hasMatch() || match.captured(1).toInt() != FModel.MoveCount)
            FFault = QStringLiteral("the question \"%1\" after %2 moves").arg(answer.text).arg(FModel.MoveCount);
        FPending = answer;
    } else if (answer.title != QString::fromStdString(GameTitle) || buttons.size() != 1) {
        FFault = "unexpected box \"" + answer.title + "\": " + answer.text;
    }
    chosen->click();
}

// Makes the board reproducible from the seed: the clock-seeded deal is checked, then replaced
// by a seeded one of the same kind.
void SoakTest::AdoptDeal(const char* what)
{
    FCursor.Cell = HoleOf(Game);
    Check(what);
    if (!FFault.isEmpty())
        return;
    Game = SeededDeal(FRandom()).Game;
    FModel = Game;
    // The cursor starts on the hole of this deal too.
    Cursor.Cell = FCursor.Cell = HoleOf(Game);
    TellWholeBoard();
    Form1->Invalidate();
}

void SoakTest::SetOneMoveFromSolved()
{
    Game.HoleCol = BoardSide - 1;
    Game.HoleRow = BoardSide - 1;
    ResetBoard(Game);
    const bool fromLeft = FRandom() % 2;
    MoveTile(Game, fromLeft ? BoardSide - 2 : BoardSide - 1, fromLeft ? BoardSide - 1 : BoardSide - 2);
    // The count is the player's and stays as it was.
    --Game.MoveCount;
    FModel.Board = Game.Board;
    FModel.HoleCol = Game.HoleCol;
    FModel.HoleRow = Game.HoleRow;
    TellWholeBoard();
    Form1->Invalidate();
    FLast = QStringLiteral("setting the board one move from solved");
}

void SoakTest::Press()
{
    static constexpr Qt::MouseButton Buttons[] = {Qt::LeftButton, Qt::LeftButton, Qt::RightButton, Qt::MiddleButton};
    static constexpr Qt::KeyboardModifier Keys[] = {Qt::NoModifier, Qt::NoModifier, Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier};
    const Qt::MouseButton button = Buttons[FRandom() % 4];
    const Qt::KeyboardModifier keys = Keys[FRandom() % 5];
    const int side = BoardSide * CellPitch;
    QPoint pos;
    switch (FRandom() % 4) {
    case 0:
        pos = {EdgeCoords[FRandom() % EdgeCoords.size()], EdgeCoords[FRandom() % EdgeCoords.size()]};
        break;
    case 1: {
        // At a neighbour of the hole, so that boards near solved get solved.
        static constexpr int StepCol[] = {-1, 1, 0, 0};
        static constexpr int StepRow[] = {0, 0, -1, 1};
        const unsigned k = FRandom() % 4;
        const int col = std::clamp(FModel.HoleCol + StepCol[k], 0, BoardSide - 1);
        const int row = std::clamp(FModel.HoleRow + StepRow[k], 0, BoardSide - 1);
        pos = {col * CellPitch + int(FRandom() % CellPitch), row * CellPitch + int(FRandom() % CellPitch)};
        break;
    }
    default:
        pos = {int(FRandom() % side), int(FRandom() % side)};
        break;
    }
    const bool twice = FRandom() % 4 == 0;
    // The second click of a double click may land a few pixels away, even in the next cell.
    const int slack = QGuiApplication::styleHints()->mouseDoubleClickDistance();
    auto jitter = [&](int v) { return std::clamp(v + int(FRandom() % (2 * slack + 1)) - slack, 0, side - 1); };
    const QPoint second(jitter(pos.x()), jitter(pos.y()));
    FLast = QStringLiteral("%1 %2 at (%3, %4)%5, modifiers %6")
                .arg(twice ? "double click" : "press")
                .arg(button == Qt::LeftButton ? "left" : button == Qt::RightButton ? "right" : "middle")
                .arg(pos.x())
                .arg(pos.y())
                .arg(twice ? QStringLiteral(" then (%1, %2)").arg(second.x()).arg(second.y()) : QString())
                .arg(int(keys), 0, 16);
    // Qt 6.4 under X delivers a double click as press, release, double click, release.
    QTest::mousePress(FClient, button, keys, pos);
    QTest::mouseRelease(FClient, button, keys, pos);
    if (twice) {
        QTest::mouseDClick(FClient, button, keys, second);
        QTest::mouseRelease(FClient, button, keys, second);
    }
}

void SoakTest::Key()
{
    static constexpr Qt::Key Keys[] = {Qt::Key_Left,   Qt::Key_Right, Qt::Key_Up,  Qt::Key_Down, Qt::Key_Left,
                                       Qt::Key_Right,  Qt::Key_Up,    Qt::Key_Down, Qt::Key_Space, Qt::Key_Return,
                                       Qt::Key_Enter,  Qt::Key_Escape, Qt::Key_Tab, Qt::Key_Home,  Qt::Key_A};
    static constexpr Qt::KeyboardModifier Modifiers[] = {Qt::NoModifier, Qt::NoModifier, Qt::NoModifier,
                                                         Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier};
    // Toward the hole's neighbours half the time, so that slides are many.
    Qt::Key key = Keys[FRandom() % std::size(Keys)];
    if (FRandom() % 2 && std::abs(FCursor.Cell.Col - FModel.HoleCol) + std::abs(FCursor.Cell.Row - FModel.HoleRow) == 1)
        key = FRandom() % 2 ? Qt::Key_Space : Qt::Key_Return;
    const Qt::KeyboardModifier modifiers = Modifiers[FRandom() % std::size(Modifiers)];
    FLast = QStringLiteral("key %1, modifiers %2").arg(QKeySequence(key).toString()).arg(int(modifiers), 0, 16);
    QTest::keyClick(FClient, key, modifiers);
}

void SoakTest::Command()
{
    QAction* action = FActions[FRandom() % FActions.size()];
    FLast = "menu command " + action->objectName();
    RunCommand(action, [action] { action->trigger(); });
}

void SoakTest::RunCommand(QAction* action, const std::function<void()>& fire)
{
    const int styleBefore = TileStyle;
    const TGame before = Game;
    fire();
    const QString name = action->objectName();
    if (name == QLatin1String("NNewGame")) {
        FModel.MoveCount = 0;
        AdoptDeal("a new game from the menu");
        return;
    }
    const int wantedStyle = name == QLatin1String("NTarmik") ? 1 : name == QLatin1String("NKlassik") ? 2 : name == QLatin1String("NStandart") ? 3 : styleBefore;
    if (TileStyle != wantedStyle)
        FFault = QStringLiteral("tile style %1, expected %2").arg(TileStyle).arg(wantedStyle);
    else if (Game.Board != before.Board || Game.MoveCount != before.MoveCount)
        FFault = "the command changed the game";
}

// What a screen reader does: a cell's or a menu item's action, delivered once the call has returned.
void SoakTest::AccessibleAction()
{
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(Form1->Handle());
    QAccessibleInterface* bar = window->child(0);
    QAccessibleInterface* board = window->child(1);
    if (FRandom() % 3) {
        const int index = int(FRandom() % unsigned(board->childCount()));
        const QPoint centre(index % BoardSide * CellPitch + CellPitch / 2, index / BoardSide * CellPitch + CellPitch / 2);
        FLast = QStringLiteral("accessible Press on cell %1 (%2)").arg(index).arg(board->child(index)->text(QAccessible::Name));
        ModelPress(centre, Qt::LeftButton);
        board->child(index)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCoreApplication::processEvents();
        return;
    }
    // Any item of the bar or of its submenus but Выход.
    std::vector<QAccessibleInterface*> items;
    for (int i = 0; i < bar->childCount(); ++i) {
        items.push_back(bar->child(i));
        if (QAccessibleInterface* popup = bar->child(i)->child(0))
            for (int j = 0; j < popup->childCount(); ++j)
                items.push_back(popup->child(j));
    }
    std::erase_if(items, [](QAccessibleInterface* item) { return item->text(QAccessible::Name) == QStringLiteral("Выход"); });
    QAccessibleInterface* item = items[FRandom() % items.size()];
    const QString name = item->text(QAccessible::Name);
    const auto action = std::find_if(FActions.begin(), FActions.end(), [&](QAction* a) { return a->text().remove('&') == name; });
    const QString verb = item->actionInterface()->actionNames().value(0);
    FLast = QStringLiteral("accessible %1 on %2").arg(verb, name);
    if (action == FActions.end()) {
        FFault = "no menu action reads " + name;
        return;
    }
    auto act = [item, verb] {
        item->actionInterface()->doAction(verb);
        QCoreApplication::processEvents();
    };
    if (verb == QAccessibleActionInterface::showMenuAction()) {
        // Opens the submenu, and a second time closes it, as clicks on the item do.
        act();
        if (!(*action)->menu()->isVisible())
            FFault = "ShowMenu did not open " + name;
        act();
        if ((*action)->menu()->isVisible())
            FFault = "ShowMenu again did not close " + name;
        return;
    }
    RunCommand(*action, act);
}

// The checks after every event; the first fault is kept in FFault.
void SoakTest::Check(const char* what)
{
    if (!FFault.isEmpty())
        return;
    auto fail = [&](const QString& why) { FFault = QString::fromUtf8(what) + ": " + why; };
    std::array<int, CellCount + 1> seen{};
    for (std::uint8_t value : Game.Board) {
        if (value < 1 || value > CellCount)
            return fail(QStringLiteral("cell value %1 out of range").arg(value));
        ++seen[value];
    }
    for (int value = 1; value <= CellCount; ++value)
        if (seen[value] != 1)
            return fail(QStringLiteral("value %1 stands in %2 cells").arg(value).arg(seen[value]));
    if (Game.HoleCol >= BoardSide || Game.HoleRow >= BoardSide || CellAt(Game, HoleOf(Game)) != HoleValue)
        return fail(QStringLiteral("the hole is not at (%1, %2)").arg(Game.HoleCol).arg(Game.HoleRow));
    if (Game.MoveCount != FModel.MoveCount)
        return fail(QStringLiteral("count %1, but %2 moves since the deal").arg(Game.MoveCount).arg(FModel.MoveCount));
    const std::string caption = Form1->GameMoves->Caption();
    if (caption != MovesCaption(Game.MoveCount))
        return fail(QStringLiteral("moves caption \"%1\" for count %2").arg(QString::fromStdString(caption)).arg(Game.MoveCount));
    if (FClient->size() != QSize(BoardSide * CellPitch, BoardSide * CellPitch))
        return fail(QStringLiteral("client area %1 x %2").arg(FClient->width()).arg(FClient->height()));
    if (Cursor.Cell != FCursor.Cell || Cursor.Shown != FCursor.Shown)
        return fail(QStringLiteral("cursor at (%1, %2) %3, expected (%4, %5) %6")
                        .arg(Cursor.Cell.Col).arg(Cursor.Cell.Row).arg(Cursor.Shown ? "shown" : "hidden")
                        .arg(FCursor.Cell.Col).arg(FCursor.Cell.Row).arg(FCursor.Shown ? "shown" : "hidden"));
    if (Form1->FocusedCol() != Cursor.Cell.Col || Form1->FocusedRow() != Cursor.Cell.Row)
        return fail(QStringLiteral("focused cell (%1, %2) away from the cursor").arg(Form1->FocusedCol()).arg(Form1->FocusedRow()));
}

// One random event and the checks after it; false once the run must stop.
bool SoakTest::Step()
{
    if (FRandom() % 100 == 0)
        SetOneMoveFromSolved();

    FEventDone = false;
    QTimer::singleShot(0, this, &SoakTest::AnswerModal);
    const unsigned kind = FRandom() % 20;
    if (kind == 0)
        Command();
    else if (kind == 1)
        AccessibleAction();
    else if (kind < 8)
        Key();
    else
        Press();
    FEventDone = true;
    QCoreApplication::processEvents();
    if (FFault.isEmpty() && FQuestions != FExpected)
        FFault = QStringLiteral("%1 solved boards but %2 questions").arg(FExpected).arg(FQuestions);
    if (!FFault.isEmpty())
        return false;

    const bool dealt = FPending.has_value();
    if (FPending)
        Resync("after the question");
    if (FReshow)
        return false;
    if (dealt) {
        AdoptDeal("the deal after Yes");
    } else {
        Check("after the event");
        if (FFault.isEmpty() && Game.Board != FModel.Board)
            FFault = "the board is not what the presses made";
    }
    return FFault.isEmpty();
}

void SoakTest::randomPressesAndCommands()
{
    const long events = EnvNumber("MIRDONY_SOAK_EVENTS", 60000);
    const unsigned seconds = EnvNumber("MIRDONY_SOAK_SECONDS", 240);
    QElapsedTimer clock;
    clock.start();
    bool timeUp = false;

    // The events run inside the application's loop, as the player's do. An answer of No
    // ends the loop as it ends the program; the window is then shown again in a new loop.
    FEvent = 0;
    while (FEvent < events && !timeUp) {
        QTimer::singleShot(0, this, [&] {
            while (FEvent < events) {
                // A wall-clock bound keeps slow (sanitized) builds in time; it is never a failure.
                if (clock.elapsed() > qint64(seconds) * 1000) {
                    timeUp = true;
                    break;
                }
                ++FEvent;
                if (!Step())
                    break;
            }
            // After No the program has already asked the loop to end; asking again is harmless.
            QCoreApplication::exit(0);
        });
        QCoreApplication::exec();
        QVERIFY2(FFault.isEmpty(), qPrintable(FFault + "; " + Where()));
        if (FReshow) {
            FReshow = false;
            Form1->Show();
            QVERIFY2(Form1->Handle()->isVisible(), qPrintable("the window did not show again; " + Where()));
            FModel.MoveCount = 0;
            AdoptDeal("the deal on showing again");
            QVERIFY2(FFault.isEmpty(), qPrintable(FFault + "; " + Where()));
        }
    }
    if (timeUp)
        qInfo("soak stopped at the time bound after %ld events", FEvent);
    qInfo("soak: %ld events, %ld questions, %ld answered No", FEvent, FQuestions, FNoAnswers);
    // Without solved boards the question and its answers went untried.
    QVERIFY2(FQuestions > 0 || FEvent < 1000, qPrintable("no board was solved; " + Where()));
}

QTEST_MAIN(SoakTest)
#include "soak.moc"
