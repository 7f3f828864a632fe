// What assistive technology reads and does through Qt's accessible interfaces of the window.
#include "tests/windowfixture.h"

#include <QAccessible>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

#ifdef MIRDONY_QPA_PRIVATE
#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/qpa/qplatformaccessibility.h>
#include <QtGui/qpa/qplatformintegration.h>
#endif

#include <vector>

namespace {

// The interface belongs to Qt's accessible cache, so callers never delete it. It goes away with
// its object, which is why the tests that look back later keep ids and not these pointers.
QAccessibleInterface* Iface(QObject* object)
{
    return QAccessible::queryAccessibleInterface(object);
}

// Looked up afresh on each call, since some tests delete Form1 and one creates another in its
// place. Form1 must be alive when this is called.
QAccessibleInterface* Window()
{
    return Iface(Form1->Handle());
}

QAccessibleInterface* ChildOfRole(QAccessibleInterface* parent, QAccessible::Role role)
{
    // The loop condition tests the parent, so a null parent gives nullptr and Bar and Board can
    // pass on whatever Window returned. The first child of the role wins.
    for (int i = 0; parent && i < parent->childCount(); ++i)
        if (parent->child(i)->role() == role)
            return parent->child(i);
    return nullptr;
}

QAccessibleInterface* Bar()
{
    return ChildOfRole(Window(), QAccessible::MenuBar);
}

QAccessibleInterface* Board()
{
    return ChildOfRole(Window(), QAccessible::Table);
}

// Matches the name as it reads now. The counter is one of these items and its name changes with
// the move count, so "Ходов: 5" finds it only while the count is 5; otherwise the result is null.
QAccessibleInterface* BarItem(const QString& name)
{
    QAccessibleInterface* bar = Bar();
    for (int i = 0; bar && i < bar->childCount(); ++i)
        if (bar->child(i)->text(QAccessible::Name) == name)
            return bar->child(i);
    return nullptr;
}

QStringList Actions(QAccessibleInterface* iface)
{
    // A node with no action interface reads as an empty list, which lets Describe print nodes of
    // any role.
    return iface->actionInterface() ? iface->actionInterface()->actionNames() : QStringList();
}

// One line per node, indented by depth: role, name, actions and the number of children. Each
// child must name its parent, and the parent must find the child where it stands.
void Describe(QAccessibleInterface* iface, int depth, QStringList& lines, QStringList& faults)
{
    // The bar itself stands at depth 0 and its items at depth 1, so the item "Игра" gives two
    // spaces, its role number, then 'Игра' [ShowMenu] 1. The role is printed as a number because
    // two trees are compared as text.
    lines << QStringLiteral("%1%2 '%3' [%4] %5")
                 .arg(QString(depth * 2, u' '))
                 .arg(int(iface->role()))
                 .arg(iface->text(QAccessible::Name))
                 .arg(Actions(iface).join(','))
                 .arg(iface->childCount());
    for (int i = 0; i < iface->childCount(); ++i) {
        QAccessibleInterface* child = iface->child(i);
        // A missing child is noted and skipped, since the checks below and the recursion would
        // call into it.
        if (!child || !child->isValid()) {
            faults << QStringLiteral("child %1 of '%2' is missing").arg(i).arg(iface->text(QAccessible::Name));
            continue;
        }
        // Both checks go by identity: the parent must be this very interface object, not one that
        // merely reads the same, and the child's index must lead back to it.
        if (child->parent() != iface)
            faults << QStringLiteral("'%1' does not name '%2' as its parent")
                          .arg(child->text(QAccessible::Name), iface->text(QAccessible::Name));
        if (iface->indexOfChild(child) != i)
            faults << QStringLiteral("'%1' is not found at %2").arg(child->text(QAccessible::Name)).arg(i);
        Describe(child, depth + 1, lines, faults);
    }
}

// Walks depth first, each child ahead of what lies below it, and leaves out iface itself. The
// order matters to callers that list what they find, such as the button names of a box.
std::vector<QAccessibleInterface*> Descendants(QAccessibleInterface* iface)
{
    std::vector<QAccessibleInterface*> all;
    for (int i = 0; i < iface->childCount(); ++i) {
        all.push_back(iface->child(i));
        const std::vector<QAccessibleInterface*> below = Descendants(iface->child(i));
        all.insert(all.end(), below.begin(), below.end());
    }
    return all;
}

// Every interface under iface, by id.
void CollectIds(QAccessibleInterface* iface, std::vector<QAccessible::Id>& ids)
{
    // The starting interface is included, unlike in Descendants. Ids are appended without clearing
    // the list, so a second call adds to those of the first. An id can be kept after its interface
    // is gone and looked up again, where a pointer would dangle.
    ids.push_back(QAccessible::uniqueId(iface));
    for (int i = 0; i < iface->childCount(); ++i)
        CollectIds(iface->child(i), ids);
}

// Name changes as the bus would hear of them.
struct TNameChange {
    // Role and name are copied when the event arrives, because the interface may read differently
    // or be gone by the time the test compares.
    QAccessible::Role role;
    QString name;
};
// Kept outside the test class because the update handler is a plain function with no object to
// write to. init empties it, so no test sees the changes of the one before.
std::vector<TNameChange> NameChanges;

void RecordNameChange(QAccessibleEvent* event)
{
    if (event->type() != QAccessible::NameChanged)
        return;
    // The name is read inside the handler, so it is the name after the change. An event whose
    // interface cannot be found is left out.
    if (QAccessibleInterface* iface = event->accessibleInterface())
        NameChanges.push_back({iface->role(), iface->text(QAccessible::Name)});
}

// Keeps the order of arrival and any repeats, so a change told twice shows up as a failed
// comparison.
QStringList ChangedNames(QAccessible::Role role)
{
    QStringList names;
    for (const TNameChange& change : NameChanges)
        if (change.role == role)
            names << change.name;
    return names;
}

// The menu tree of the game rebuilt on a stock QMenuBar, with actions of its own.
void FillStockBar(QMenuBar& bar)
{
    TMainMenu* menu = Form1->Menu();
    for (int i = 0; i < menu->Count(); ++i) {
        TMenuItem* item = menu->Items(i);
        const QString caption = QString::fromStdString(item->Caption());
        // An item without subitems becomes a plain action on the bar, and one with subitems
        // becomes a menu. Only two levels are copied, so a submenu inside a submenu would come out
        // as a plain action.
        if (item->Count() == 0) {
            bar.addAction(caption);
            continue;
        }
        QMenu* sub = bar.addMenu(caption);
        for (int j = 0; j < item->Count(); ++j)
            sub->addAction(QString::fromStdString(item->Items(j)->Caption()));
    }
}

// What holds the focus as assistive technology reads it: every interface under the window
// that says it is focused, by role and name.
QStringList FocusedOnes()
{
    // Returns a list and not the first match, so that a second interface claiming the focus fails
    // the comparison. The window itself is not looked at, since Descendants leaves it out.
    QStringList focused;
    for (QAccessibleInterface* iface : Descendants(Window()))
        if (iface->state().focused)
            focused << QStringLiteral("%1 '%2'").arg(int(iface->role())).arg(iface->text(QAccessible::Name));
    return focused;
}

// Builds an expected entry in the format FocusedOnes uses; the two format strings must stay the
// same.
QString Focused(QAccessible::Role role, const QString& name)
{
    return QStringLiteral("%1 '%2'").arg(int(role)).arg(name);
}

// Focus events as the bus would hear of them: the name and description of what took the focus.
QStringList FocusEvents;

void RecordFocus(QAccessibleEvent* event)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    if (event->type() == QAccessible::Announcement) {
        // With the role it comes from: a screen reader heeds news from the focused cell in fast play.
        FocusEvents << QStringLiteral("announced '%1' by %2")
                           .arg(static_cast<QAccessibleAnnouncementEvent*>(event)->message())
                           .arg(int(event->accessibleInterface()->role()));
        return;
    }
#endif
    if (event->type() == QAccessible::DescriptionChanged) {
        // News of the object the screen reader is on.
        if (QAccessibleInterface* iface = event->accessibleInterface())
            FocusEvents << QStringLiteral("described '%1' by %2").arg(iface->text(QAccessible::Description)).arg(int(iface->role()));
        return;
    }
    if (event->type() != QAccessible::Focus)
        return;
    if (QAccessibleInterface* iface = event->accessibleInterface())
        FocusEvents << QStringLiteral("%1 '%2' '%3'")
                           .arg(int(iface->role()))
                           .arg(iface->text(QAccessible::Name), iface->text(QAccessible::Description));
}

// The offscreen platform leaves a closed submenu the active window, where a window system
// gives the activation back to the window the submenu belongs to.
void ActivateAfterPopups()
{
    // A popup that is closing, or a press still waiting in the queue, has to finish first, or the
    // checks below would judge a state that is about to change.
    QApplication::processEvents();
    // An open submenu or a modal box rightly holds the keyboard, and activating the window then
    // would take it away. Nothing is needed either when the window is already active.
    if (QApplication::activePopupWidget() || QApplication::activeModalWidget() ||
        QApplication::activeWindow() == Form1->Handle())
        return;
    Form1->Handle()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Form1->Handle()));
}

// A key where the keyboard is now: the open submenu, or the focused widget of the window.
void Key(const QString& key)
{
    ActivateAfterPopups();
    // The key is written as in a shortcut, such as "Right" or "F10", and the first combination of
    // the parsed sequence is used, modifiers included.
    const QKeyCombination combination = QKeySequence(key)[0];
    // keyClick delivers to the widget it is given, so the popup has to be asked for first: the
    // window's focus widget may still be set while a submenu is open.
    QWidget* target = QApplication::activePopupWidget();
    if (!target)
        target = QApplication::focusWidget();
    QVERIFY2(target, qPrintable("nothing takes " + key));
    QTest::keyClick(target, combination.key(), combination.keyboardModifiers());
}

// Qt sends accessibility events only while assistive technology listens; the offscreen
// platform has none, so the test plays that part, as Qt's own tests do.
constexpr char NotHeard[] = "the events are heard only through Qt's private headers (qt6-base-private-dev), "
                            "and this build did not find them";

// Returns true only when Qt reports the state that was asked for. A build without the private
// headers changes nothing and returns false, and tests that depend on events then fail with
// NotHeard.
bool SetAccessibilityActive(bool active)
{
#ifdef MIRDONY_QPA_PRIVATE
    if (QPlatformAccessibility* platform = QGuiApplicationPrivate::platformIntegration()->accessibility()) {
        platform->setActive(active);
        return QAccessible::isActive() == active;
    }
#endif
    Q_UNUSED(active);
    return false;
}

// Presses through the action interface, as a screen reader would; calls that pass a cell's centre
// go to another overload. A null interface fails the check, but a failed check returns from this
// helper only, so the calling test runs on.
void Press(QAccessibleInterface* iface)
{
    QVERIFY(iface && iface->actionInterface());
    iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
}

}  // namespace

class TestAccessible : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void windowHoldsBarAndBoard();
    void menuBarReadsAsAStockMenuBar();
    void itemExtentsAreWhereItemsAreDrawn_data();
    void itemExtentsAreWhereItemsAreDrawn();
    void boardIsATable();
    void cellPress_data();
    void cellPress();
    void menuItemActions_data();
    void menuItemActions();
    void nameChanges_data();
    void nameChanges();
    void oneReadingPerDrawing_data();
    void oneReadingPerDrawing();
    void boxOpensAfterTheCallReturns_data();
    void boxOpensAfterTheCallReturns();
    void noPressGetsPastAnOpenBox();
    void boxesOnTheBus_data();
    void boxesOnTheBus();
    void noInterfaceOutlivesItsWidget();
    void focusedCell_data();
    void focusedCell();
    void lateReader_data();
    void lateReader();
    void barFromTheKeyboard_data();
    void barFromTheKeyboard();
};

void TestAccessible::init()
{
    // When this check fails, Qt Test does not run the test function, so the tests can use Form1
    // without checking it.
    QVERIFY(ShowGameWindow());
    NameChanges.clear();
}

void TestAccessible::cleanup()
{
    // A failed check leaves a test function early, so the handler and the active state are reset
    // here whatever the test got to. The handler goes before the window does, so that nothing from
    // the teardown is recorded.
    QAccessible::installUpdateHandler(nullptr);
    SetAccessibilityActive(false);
    FreeGameWindow();
}

void TestAccessible::windowHoldsBarAndBoard()
{
    QAccessibleInterface* window = Window();
    QVERIFY(window);
    QCOMPARE(window->role(), QAccessible::Window);
    QCOMPARE(window->text(QAccessible::Name), QString("Игра \"Мирдоны\""));
    // The count is exact: any further child, such as a helper widget that became visible to
    // assistive technology, fails here.
    QCOMPARE(window->childCount(), 2);
    QCOMPARE(window->child(0)->role(), QAccessible::MenuBar);
    QCOMPARE(window->child(1)->role(), QAccessible::Table);
    QCOMPARE(window->child(1)->text(QAccessible::Name), QString("Поле"));
    QCOMPARE(window->child(0)->parent(), window);
    QCOMPARE(window->child(1)->parent(), window);
}

void TestAccessible::menuBarReadsAsAStockMenuBar()
{
    // The host is declared before the bar it is parent to, so the bar is destroyed first. In the
    // other order the host would delete a bar that lives on the stack.
    QWidget host;
    QMenuBar stock(&host);
    FillStockBar(stock);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));

    QStringList ours, theirs, faults, stockFaults;
    Describe(Bar(), 0, ours, faults);
    Describe(Iface(&stock), 0, theirs, stockFaults);
    // The stock bar is checked first. If Qt's own bar broke the parent and index rules, those
    // rules would be no measure for ours.
    QVERIFY2(stockFaults.isEmpty(), qPrintable(stockFaults.join('\n')));
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
    // Compares the two trees line by line, so depth, role, name, actions and child count must
    // agree at every node, in the same order.
    QCOMPARE(ours, theirs);
    // Read at the names the player sees.
    QCOMPARE(ours.value(1), QStringLiteral("  %1 'Игра' [ShowMenu] 1").arg(int(QAccessible::MenuItem)));
    // The walk ends at the last item of the bar, which has no submenu below it, so the last line
    // is the counter. It reads 0 because no game was set since the window was created.
    QVERIFY(ours.last().contains("'Ходов: 0' [Press] 0"));
}

void TestAccessible::itemExtentsAreWhereItemsAreDrawn_data()
{
    QTest::addColumn<int>("clientWidth");
    QTest::addColumn<bool>("wraps");
    QTest::newRow("one row") << 200 << false;
    // Narrow enough to wrap, wide enough for the widest item.
    QTest::newRow("wrapped onto rows") << 100 << true;
}

void TestAccessible::itemExtentsAreWhereItemsAreDrawn()
{
    QFETCH(int, clientWidth);
    QFETCH(bool, wraps);
    Form1->SetClientWidth(clientWidth);
    // Lets the layout for the new width settle before any extents are read.
    QApplication::processEvents();
    QWidget* barWidget = Form1->Handle()->findChild<QWidget*>(QStringLiteral("MenuBar"));
    // Accessible extents are in screen coordinates, so the bar is taken there too, and points are
    // mapped back for the mouse click below.
    const QRect barOnScreen(barWidget->mapToGlobal(QPoint(0, 0)), barWidget->size());

    QAccessibleInterface* bar = Bar();
    QCOMPARE(bar->rect(), barOnScreen);
    std::vector<QRect> seen;
    for (int i = 0; i < bar->childCount(); ++i) {
        QAccessibleInterface* item = bar->child(i);
        const QString name = item->text(QAccessible::Name);
        const QRect extents = item->rect();
        QVERIFY2(!item->state().invisible, qPrintable(name));
        QVERIFY2(barOnScreen.contains(extents), qPrintable(name));
        for (const QRect& other : seen)
            QVERIFY2(!other.intersects(extents), qPrintable(name + " overlaps an item before it"));
        seen.push_back(extents);
        // The reverse lookup has to agree with the extents: childAt takes a screen point and must
        // return the same interface object.
        QCOMPARE(bar->childAt(extents.center().x(), extents.center().y()), item);

        // A click at the middle of the extents reaches this item.
        QAction* action = Form1->Menu()->Items(i)->Action();
        // Accessible children and menu items are paired by index; equal names confirm the pairing
        // before the click is judged by this action.
        QCOMPARE(action->text(), name);
        QSignalSpy triggered(action, &QAction::triggered);
        std::shared_ptr<TBoxSeen> box;
        // This item opens a modal box. The answer is set up before the click, so that the box gets
        // closed and the loop can go on to the next item.
        if (name == "???")
            box = AnswerNextBox(ClickButton("OK"));
        QTest::mouseClick(barWidget, Qt::LeftButton, {}, barWidget->mapFromGlobal(extents.center()));
        // An item with a submenu is judged by the submenu appearing, any other by exactly one
        // triggered signal. The submenu is hidden again so that the next click reaches the bar and
        // not an open popup.
        if (QMenu* menu = action->menu()) {
            QVERIFY2(menu->isVisible(), qPrintable(name + ": its submenu did not open"));
            QCOMPARE(Iface(menu)->state().invisible, false);
            menu->hide();
        } else {
            QCOMPARE(triggered.count(), 1);
        }
        if (box)
            QVERIFY(box->shown);
    }
    // An item whose top lies below that of the first one means a second row. At width 200 there
    // must be none, at width 100 at least one; without this the wrapped case could pass on a bar
    // that never wrapped.
    const bool rows = std::any_of(seen.begin(), seen.end(), [&](const QRect& r) { return r.top() > seen[0].top(); });
    QCOMPARE(rows, wraps);
}

void TestAccessible::boardIsATable()
{
    // Rows run from top to bottom between the slashes, a dot is the hole, and the letters a to f
    // stand for tiles 10 to 15, as the names below show.
    SetGame("1234/5.67/89ab/cdef");
    QAccessibleInterface* board = Board();
    QAccessibleTableInterface* table = board->tableInterface();
    QVERIFY(table);
    QCOMPARE(table->rowCount(), 4);
    QCOMPARE(table->columnCount(), 4);
    QCOMPARE(board->childCount(), 16);

    const QImage picture = ClientPicture();
    const QStringList names = {"1", "2", "3", "4", "5", "пусто", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15"};
    // Screen position of the client area's corner. The picture is in client coordinates and the
    // extents are in screen coordinates, so it is subtracted before pixels are looked up.
    const QPoint origin = ClientArea()->mapToGlobal(QPoint(0, 0));
    for (int i = 0; i < 16; ++i) {
        QAccessibleInterface* cell = board->child(i);
        // Children run row by row. Child 6 is row 1, column 2 and reads "6", since the hole before
        // it takes child 5.
        const int row = i / 4, col = i % 4;
        QCOMPARE(cell->role(), QAccessible::Cell);
        QCOMPARE(cell->text(QAccessible::Name), names[i]);
        QCOMPARE(table->cellAt(row, col), cell);
        QCOMPARE(cell->tableCellInterface()->rowIndex(), row);
        QCOMPARE(cell->tableCellInterface()->columnIndex(), col);
        QCOMPARE(cell->tableCellInterface()->table(), board);
        QCOMPARE(Actions(cell), QStringList({"Press"}));
        QVERIFY(!cell->state().invisible);
        // The extents frame the drawn square: its outline runs along their edges, and the
        // pixel past them is the gap in the window colour.
        const QRect square = cell->rect().translated(-origin);
        // A QRect's bottom right is its last pixel inside. With the top left at (0, 0) and size 49
        // that is (48, 48), still on the outline, and (49, 49) is the first pixel of the gap.
        QCOMPARE(square.size(), QSize(49, 49));
        QCOMPARE(picture.pixel(square.topLeft()), Rgb(clBlack));
        QCOMPARE(picture.pixel(square.bottomRight()), Rgb(clBlack));
        QCOMPARE(picture.pixel(square.bottomRight() + QPoint(1, 1)), Rgb(clMenu));
        QCOMPARE(board->childAt(cell->rect().center().x(), cell->rect().center().y()), cell);
    }
}

void TestAccessible::cellPress_data()
{
    QTest::addColumn<int>("col");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("after");
    // The hole is at column 1, row 1.
    const QString unchanged = "1234/5.67/89ab/cdef";
    // Tile 5 slides right into the hole and the hole takes its place, so "5.67" becomes ".567".
    QTest::newRow("left of the hole") << 0 << 1 << "1234/.567/89ab/cdef";
    // Tile 9 slides up from row 2, which changes two rows: "5.67" becomes "5967" and "89ab"
    // becomes "8.ab".
    QTest::newRow("below the hole") << 1 << 2 << "1234/5967/8.ab/cdef";
    QTest::newRow("the hole itself") << 1 << 1 << unchanged;
    QTest::newRow("a diagonal neighbour") << 2 << 2 << unchanged;
    QTest::newRow("two away in the row") << 3 << 1 << unchanged;
}

void TestAccessible::cellPress()
{
    QFETCH(int, col);
    QFETCH(int, row);
    QFETCH(QString, after);
    SetGame("1234/5.67/89ab/cdef", 4);
    // cellAt takes the row first, while the data names the column first.
    QAccessibleInterface* cell = Board()->tableInterface()->cellAt(row, col);
    Press(cell);
    // The press waits for the loop, as a real one would.
    QCOMPARE(RowsOf(Game), std::string("1234/5.67/89ab/cdef"));
    QApplication::processEvents();
    QCOMPARE(QString::fromStdString(RowsOf(Game)), after);
    // The count starts at 4, and goes to 5 only when the board is expected to change. A press that
    // moves nothing must not be counted.
    const int moves = after == "1234/5.67/89ab/cdef" ? 4 : 5;
    QCOMPARE(Game.MoveCount, moves);
    // The item is searched for by its new caption, so this also checks that the counter on the bar
    // was rewritten. An old caption would leave nothing to be found.
    QCOMPARE(BarItem(QString::fromStdString(MovesCaption(moves)))->role(), QAccessible::MenuItem);
    // A moved tile is read at its new place.
    if (moves == 5)
        QCOMPARE(cell->text(QAccessible::Name), QString("пусто"));
}

void TestAccessible::menuItemActions_data()
{
    // A path with a slash names an entry inside a submenu, one without names an item of the bar
    // itself. Every row starts from 5 moves, so a 0 in the moves column can only come from a new
    // game.
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("openFirst");
    QTest::addColumn<int>("style");
    QTest::addColumn<int>("moves");
    QTest::addColumn<bool>("openAfter");
    QTest::newRow("ShowMenu on Cтиль") << "Cтиль" << false << 1 << 5 << true;
    // The same action closes a submenu that is already open, so it works as a toggle.
    QTest::newRow("ShowMenu on Cтиль while it is open") << "Cтиль" << true << 1 << 5 << false;
    QTest::newRow("Классик in the closed menu") << "Cтиль/Классик" << false << 2 << 5 << false;
    QTest::newRow("Стандарт in the open menu") << "Cтиль/Стандарт" << true << 3 << 5 << false;
    QTest::newRow("Новая игра") << "Игра/Новая игра" << true << 1 << 0 << false;
    QTest::newRow("the counter") << "Ходов: 5" << false << 1 << 5 << false;
}

void TestAccessible::menuItemActions()
{
    QFETCH(QString, path);
    QFETCH(bool, openFirst);
    QFETCH(int, style);
    QFETCH(int, moves);
    QFETCH(bool, openAfter);
    SetGame("1234/5.67/89ab/cdef", 5);
    QAccessibleInterface* item = BarItem(path.section('/', 0, 0));
    QVERIFY(item);
    // Null for an item without a submenu, such as the counter. The checks below use that to tell
    // the two kinds of item apart.
    QMenu* menu = item->childCount() ? qobject_cast<QMenu*>(item->child(0)->object()) : nullptr;
    if (openFirst) {
        item->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
        // The action takes effect once the loop runs, so the submenu is not looked for before
        // this.
        QApplication::processEvents();
        QVERIFY(menu && menu->isVisible());
    }
    if (path.contains('/')) {
        QAccessibleInterface* popup = item->child(0);
        QAccessibleInterface* target = nullptr;
        for (int i = 0; i < popup->childCount(); ++i)
            if (popup->child(i)->text(QAccessible::Name) == path.section('/', 1))
                target = popup->child(i);
        // When no entry has the wanted name the target is still null, and the check inside Press
        // reports it.
        Press(target);
    } else {
        const QString verb = Actions(item).value(0);
        // Expects the first action offered to fit the kind of item, then performs it by the very
        // name it was offered under.
        QCOMPARE(verb, menu ? QString("ShowMenu") : QString("Press"));
        item->actionInterface()->doAction(verb);
    }
    QApplication::processEvents();
    QCOMPARE(TileStyle, style);
    QCOMPARE(Game.MoveCount, moves);
    if (menu)
        QCOMPARE(menu->isVisible(), openAfter);
    if (menu)
        menu->hide();
}

void TestAccessible::nameChanges_data()
{
    // The first word picks the deed: "press" and "right" are mouse buttons at a column and row,
    // "caption" writes the counter directly, and anything else is the name of a menu action. A
    // press at 0,1 slides tile 5 to column 1, so cell (0, 1) now reads "пусто" and cell (1, 1)
    // reads "5", told in the order of the cells.
    QTest::addColumn<QString>("what");
    QTest::addColumn<QStringList>("cells");
    QTest::addColumn<QStringList>("counter");
    // The focused cell the tile comes to is told as a new object where the build does not
    // announce (focusedCell), not by a name change.
    QTest::newRow("a move") << "press 0,1" << (TForm::Announces() ? QStringList({"пусто", "5"}) : QStringList({"пусто"}))
                            << QStringList({"Ходов: 4"});
    QTest::newRow("a press that moves nothing") << "press 0,0" << QStringList() << QStringList();
    QTest::newRow("a right press") << "right 0,1" << QStringList() << QStringList();
    QTest::newRow("the counter only") << "caption" << QStringList() << QStringList({"Ходов: 9"});
    // Only the cells whose tiles changed, however much was drawn: a style changes none.
    QTest::newRow("a new deal") << "NNewGame" << QStringList({"every changed cell"}) << QStringList({"Ходов: 0"});
    QTest::newRow("a style") << "NKlassik" << QStringList() << QStringList();
}

void TestAccessible::nameChanges()
{
    QFETCH(QString, what);
    QFETCH(QStringList, cells);
    QFETCH(QStringList, counter);
    SetGame("1234/5.67/89ab/cdef", 3);
    // The bus hears only of interfaces that were asked for, as a screen reader asks.
    std::vector<QAccessible::Id> ids;
    CollectIds(Window(), ids);
    QApplication::processEvents();
    if (!SetAccessibilityActive(true))
        QFAIL(NotHeard);
    QStringList before;
    std::vector<QAccessible::Id> cellIds;
    for (int i = 0; i < Board()->childCount(); ++i) {
        before << Board()->child(i)->text(QAccessible::Name);
        cellIds.push_back(QAccessible::uniqueId(Board()->child(i)));
    }
    QAccessible::installUpdateHandler(RecordNameChange);
    if (what.startsWith("press") || what.startsWith("right")) {
        const QStringList at = what.section(' ', 1).split(',');
        Press(CellCentre(at[0].toInt(), at[1].toInt()), what.startsWith("right") ? Qt::RightButton : Qt::LeftButton);
    } else if (what == "caption") {
        Form1->GameMoves->SetCaption(MovesCaption(9));
    } else {
        MenuAction(what.toLatin1())->trigger();
    }
    QApplication::processEvents();
    QAccessible::installUpdateHandler(nullptr);
    if (cells == QStringList({"every changed cell"})) {
        // Every cell whose tile changed, but those made new objects, which need no name change.
        cells.clear();
        for (int i = 0; i < Board()->childCount(); ++i)
            if (Board()->child(i)->text(QAccessible::Name) != before[i] && QAccessible::uniqueId(Board()->child(i)) == cellIds[i])
                cells << Board()->child(i)->text(QAccessible::Name);
    }
    QCOMPARE(ChangedNames(QAccessible::Cell), cells);
    QCOMPARE(ChangedNames(QAccessible::MenuItem), counter);
}

void TestAccessible::oneReadingPerDrawing_data()
{
    QTest::addColumn<QString>("what");
    QTest::newRow("a drawing of the board") << "DrawBoard";
    QTest::newRow("a move") << "press 0,1";
    QTest::newRow("a new deal") << "NNewGame";
    QTest::newRow("a style") << "NKlassik";
}

void TestAccessible::oneReadingPerDrawing()
{
    QFETCH(QString, what);
    SetGame("1234/5.67/89ab/cdef", 3);
    QAccessibleInterface* board = Board();
    QVERIFY(board);
    QStringList before;
    for (int i = 0; i < board->childCount(); ++i)
        before << board->child(i)->text(QAccessible::Name);
    auto reads = std::make_shared<int>(0);
    Form1->OnCellName = [reads, names = Form1->OnCellName](TObject* sender, int col, int row) {
        ++*reads;
        return names(sender, col, row);
    };
    if (what == "DrawBoard")
        Form1->DrawBoard();
    else if (what.startsWith("press"))
        Press(CellCentre(0, 1));
    else
        MenuAction(what.toLatin1())->trigger();
    QApplication::processEvents();
    // The table reads each cell the change names once, and no other: the game names those whose
    // tiles changed, however much was drawn.
    const int reads_ = *reads;
    int changed = 0;
    for (int i = 0; i < board->childCount(); ++i)
        changed += board->child(i)->text(QAccessible::Name) != before[i];
    QCOMPARE(reads_, changed);
    QCOMPARE(changed, what.startsWith("press") ? 2 : what == "NNewGame" ? changed : 0);
}

void TestAccessible::boxOpensAfterTheCallReturns_data()
{
    QTest::addColumn<QString>("press");
    QTest::addColumn<QString>("title");
    QTest::newRow("the solving move") << "cell" << "Confirm";
    QTest::newRow("???") << "???" << "Игра \"Мирдоны\"";
}

void TestAccessible::boxOpensAfterTheCallReturns()
{
    QFETCH(QString, press);
    QFETCH(QString, title);
    // One move short of the end: tile f in the corner slides left into the hole and leaves the
    // last row as "def.", which brings up the question.
    SetGame("1234/5678/9abc/de.f", 6);
    QAccessibleInterface* target = press == "cell" ? Board()->tableInterface()->cellAt(3, 3) : BarItem(press);
    // A box run inside the call would be answered here while the call still waits.
    bool inCall = true;
    // Set by the answering function from inCall, which is true only while Press is running. A box
    // opened from within the call would therefore leave true here.
    bool openedInCall = false;
    const auto answer = ClickButton(press == "cell" ? "&Yes" : "OK");
    auto box = AnswerNextBox([&](QMessageBox* open) {
        openedInCall = inCall;
        answer(open);
    });
    Press(target);
    inCall = false;
    // The loop has not run since the press, so there must be neither a box nor a counted move.
    // Only the waiting check below lets the press take effect.
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(Game.MoveCount, 6);
    QTRY_VERIFY(box->shown);
    QVERIFY(!openedInCall);
    QCOMPARE(box->title, title);
}

void TestAccessible::noPressGetsPastAnOpenBox()
{
    SetGame("1234/5.67/89ab/cdef", 2);
    std::string rowsUnderBox;
    // Starts as true, and the rows start empty, so the checks at the end fail if the function
    // below never ran.
    bool styleMenuOpened = true;
    auto box = AnswerNextBox([&](QMessageBox* open) {
        // As the mouse cannot reach the window behind a modal box, neither can the bus.
        Press(Board()->tableInterface()->cellAt(1, 0));
        // Child 0 of the item is its submenu and child 1 of that the second entry, a style other
        // than the one in use, so a press that got through would change TileStyle.
        Press(BarItem("Cтиль")->child(0)->child(1));
        BarItem("Cтиль")->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
        // Presses wait for the loop, so it has to run here while the box is still open. Without
        // this, nothing would have happened yet and the checks would pass for the wrong reason.
        QApplication::processEvents();
        rowsUnderBox = RowsOf(Game);
        styleMenuOpened = MenuAction("NStyle")->menu()->isVisible();
        ClickButton("OK")(open);
    });
    Press(BarItem("???"));
    QTRY_VERIFY(box->shown);
    QTRY_VERIFY(!QApplication::activeModalWidget());
    QCOMPARE(rowsUnderBox, std::string("1234/5.67/89ab/cdef"));
    QVERIFY(!styleMenuOpened);
    QCOMPARE(TileStyle, 1);
    QCOMPARE(Game.MoveCount, 2);
}

void TestAccessible::boxesOnTheBus_data()
{
    // The last column tells whether the answer ends the program. Only No to the question does; Yes
    // deals a new game and OK returns to the old one.
    QTest::addColumn<QString>("opener");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("ends");
    QTest::newRow("the question, Yes") << "cell" << "Confirm" << QStringList({"Yes", "No"}) << "Yes" << false;
    QTest::newRow("the question, No") << "cell" << "Confirm" << QStringList({"Yes", "No"}) << "No" << true;
    QTest::newRow("the credits") << "???" << "Игра \"Мирдоны\"" << QStringList({"OK"}) << "OK" << false;
}

void TestAccessible::boxesOnTheBus()
{
    QFETCH(QString, opener);
    QFETCH(QString, title);
    QFETCH(QStringList, buttons);
    QFETCH(QString, answer);
    QFETCH(bool, ends);
    delete Form1;
    CreateMainWindow();
    QString seenTitle, seenText;
    QStringList seenButtons;
    QAccessible::Role role = QAccessible::NoRole;
    std::string rowsAfter;
    // What the box showed is collected in locals and compared after the program has returned. A
    // failed check inside this function leaves only the function, not the test.
    const bool ended = RunProgram([&] {
        SetGame("1234/5678/9abc/de.f", 6);
        // Read and answered through the box's accessible interfaces alone.
        auto box = AnswerNextBox([&](QMessageBox* open) {
            QAccessibleInterface* iface = Iface(open);
            role = iface->role();
            seenTitle = iface->text(QAccessible::Name);
            QAccessibleInterface* press = nullptr;
            // The label and the buttons are searched for at every depth, as the box may keep them
            // inside containers of its own.
            for (QAccessibleInterface* child : Descendants(iface)) {
                if (child->role() == QAccessible::StaticText && child->text(QAccessible::Name) == open->text())
                    seenText = child->text(QAccessible::Name);
                if (child->role() != QAccessible::PushButton || !Actions(child).contains("Press"))
                    continue;
                // Names come without the ampersand that marks a shortcut: the button clicked as
                // "&Yes" elsewhere reads as "Yes" here.
                seenButtons << child->text(QAccessible::Name);
                if (child->text(QAccessible::Name) == answer)
                    press = child;
            }
            // With no button of the wanted name the box is rejected, so that it does not stay open
            // and hold up the run; the comparison of the buttons then tells what was there.
            if (press)
                press->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
            else
                open->reject();
        });
        Press(opener == "cell" ? Board()->tableInterface()->cellAt(3, 3) : BarItem(opener));
        QTRY_VERIFY(box->shown);
        QTRY_VERIFY(!QApplication::activeModalWidget());
        rowsAfter = RowsOf(Game);
    });
    QCOMPARE(seenTitle, title);
    // The role Qt gives any message box of its own.
    QMessageBox stock;
    // Taken from a stock box at run time, so the expected role is whatever this Qt gives and no
    // constant has to be kept in step.
    QCOMPARE(role, Iface(&stock)->role());
    QVERIFY2(!seenText.isEmpty(), "the box's text is no label of its own");
    QCOMPARE(seenButtons, buttons);
    QCOMPARE(ended, ends);
    // The credits must leave the board as it was. After Yes a fresh deal with no moves is
    // expected; after No the end of the program is the result, and the board is not looked at.
    if (opener == "???")
        QCOMPARE(rowsAfter, std::string("1234/5678/9abc/de.f"));
    else if (!ends)
        QVERIFY(IsDealtBoard(Game) && Game.MoveCount == 0);
}

void TestAccessible::noInterfaceOutlivesItsWidget()
{
    SetGame("1234/5.67/89ab/cdef");
    std::vector<QAccessible::Id> ids;
    CollectIds(Window(), ids);
    // The window, the bar, 4 items, 2 submenus with 5 items, the board and 16 cells.
    QCOMPARE(ids.size(), std::size_t(30));

    // A narrower grid has fewer cells, each read at its new place; none of the old ones is left.
    Form1->SetClientWidth(100);
    QCOMPARE(Board()->childCount(), 8);
    // An id whose interface is gone looks up as null. The window, the bar and the menu may still
    // answer, so only the role of a cell counts as a leftover.
    for (QAccessible::Id id : ids)
        if (QAccessibleInterface* iface = QAccessible::accessibleInterface(id))
            QVERIFY(iface->role() != QAccessible::Cell);
    QCOMPARE(Board()->tableInterface()->cellAt(1, 0)->text(QAccessible::Name), QString("5"));
    Form1->SetClientWidth(200);
    // Adds the ids of the cells made for the wide grid to the earlier ones, so the last check
    // covers both generations. Ids that appear twice do no harm there.
    CollectIds(Window(), ids);

    delete Form1;
    // cleanup still runs after this test, and Form1 must not point at the deleted window by then.
    Form1 = nullptr;
    for (QAccessible::Id id : ids)
        QVERIFY2(!QAccessible::accessibleInterface(id), qPrintable(QString::number(id)));
}

void TestAccessible::focusedCell_data()
{
    QTest::addColumn<QString>("play");
    QTest::addColumn<QPoint>("focused");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QStringList>("events");
    // Whether a tile came to the cell that is focused after: that cell is a new object where the
    // build does not announce, as a screen reader hears nothing new of the object it is on (a
    // press onto the focused hole) and takes a cell's name change for no news.
    QTest::addColumn<bool>("underFocus");
    const auto cell = [](const char* name, const char* description = "") {
        return QStringLiteral("%1 '%2' '%3'").arg(int(QAccessible::Cell)).arg(name, description);
    };
    // The hole is at column 1, row 1; 4 moves so far.
    QTest::newRow("the hole at the deal") << "" << QPoint(1, 1) << "" << QStringList() << false;
    QTest::newRow("an arrow") << "Right" << QPoint(2, 1) << "" << QStringList({cell("6")}) << false;
    QTest::newRow("arrows to an edge") << "Up Up" << QPoint(1, 0) << "" << QStringList({cell("2"), cell("2")}) << false;
    // After a slide the cell the tile came to is focused, and tells the count: as its description,
    // or, where the build announces, in an announcement of the tile and the count after the focus.
    const bool announces = TForm::Announces();
    const auto slid = [&](const char* name, const char* count) {
        return announces ? QStringList({cell(name), QStringLiteral("announced '%1, %2' by %3").arg(name, count).arg(int(QAccessible::Cell))})
                         : QStringList({cell(name, count)});
    };
    const char* told = announces ? "" : "Ходов: 5";
    QTest::newRow("a slide by Space") << "Left Space" << QPoint(1, 1) << told
                                      << QStringList({cell("5")}) + slid("5", "Ходов: 5") << true;
    QTest::newRow("an arrow after a slide") << "Up Return Down" << QPoint(1, 2) << ""
                                            << QStringList({cell("2")}) + slid("2", "Ходов: 5") +
                                                   QStringList({cell("9")}) << false;
    // News of nothing changed: the cell the screen reader is on says it, as an announcement or
    // as a change of its description.
    const auto refused = [&](const char* words) {
        return QStringList({QStringLiteral("%1 '%2' by %3").arg(announces ? "announced" : "described", words)
                                .arg(int(QAccessible::Cell))});
    };
    // A slide refused is answered in words, with the focus told again where they are its description.
    // News is said once: back on the cell, the count is not read again.
    QTest::newRow("back on the cell a slide told of") << "Left Space Right Left" << QPoint(1, 1) << ""
                                                      << QStringList({cell("5")}) + slid("5", "Ходов: 5") +
                                                             QStringList({cell("6"), cell("5")})
                                                      << true;
    QTest::newRow("Space that moves nothing") << "Up Left Space" << QPoint(0, 0) << (announces ? "" : "Не двигается")
                                              << QStringList({cell("2"), cell("1")}) + refused("Не двигается")
                                              << false;
    QTest::newRow("Return on the hole") << "Return" << QPoint(1, 1) << (announces ? "" : "Нечего двигать")
                                        << refused("Нечего двигать") << false;
    QTest::newRow("a mouse press that moves") << "press 1,2" << QPoint(1, 1) << told << slid("9", "Ходов: 5") << true;
    // The focus stays on the cell it was on, the hole's, which the tile comes to.
    QTest::newRow("a mouse press onto the focused hole") << "press 1,0" << QPoint(1, 1) << told
                                                         << slid("2", "Ходов: 5") << true;
    QTest::newRow("a mouse press that moves nothing") << "press 3,3" << QPoint(3, 3) << ""
                                                      << QStringList({cell("15")}) << false;
    // A deal and a style are news of the cursor's cell too, in the menu's words.
    const auto news = [&](const char* name, const QString& what) {
        return announces ? QStringList({cell(name), QStringLiteral("announced '%1' by %2").arg(what).arg(int(QAccessible::Cell))})
                         : QStringList({cell(name, qPrintable(what))});
    };
    QTest::newRow("a new deal") << "NNewGame" << QPoint(-1, -1) << (announces ? "" : "Новая игра, Ходов: 0")
                                << news("пусто", announces ? "Новая игра, Ходов: 0, пусто" : "Новая игра, Ходов: 0")
                                << !announces;
    // A style changes no cell: where the build does not announce, its caption is the news of the
    // cell the screen reader is on.
    QTest::newRow("a style") << "NKlassik" << QPoint(1, 1) << (announces ? "" : "Классик")
                             << (announces ? news("пусто", "Классик") : refused("Классик")) << false;
}

void TestAccessible::focusedCell()
{
    QFETCH(QString, play);
    QFETCH(QPoint, focused);
    QFETCH(QString, description);
    QFETCH(QStringList, events);
    QFETCH(bool, underFocus);
    Form1->Handle()->activateWindow();
    // Focus is only given within an active window, so the test waits for that before it checks the
    // client area below.
    QVERIFY(QTest::qWaitForWindowActive(Form1->Handle()));
    SetGame("1234/5.67/89ab/cdef", 4);
    QVERIFY(ClientArea()->hasFocus());
    std::vector<QAccessible::Id> ids;
    CollectIds(Window(), ids);
    QApplication::processEvents();
    // The result is kept and looked at near the end. A build that cannot hear events still has its
    // focus states and descriptions checked before it fails.
    const bool hearing = SetAccessibilityActive(true);
    // The id of the cell at column 1, row 1, where the cursor starts on the hole. Compared later,
    // it tells whether the cell is still the same object.
    const QAccessible::Id before = QAccessible::uniqueId(Board()->tableInterface()->cellAt(1, 1));
    // init does not empty this list, so it is done here before the handler goes in.
    FocusEvents.clear();
    QAccessible::installUpdateHandler(RecordFocus);
    if (play.startsWith('N')) {
        MenuAction(play.toLatin1())->trigger();
    } else if (play.startsWith("press")) {
        const QStringList at = play.section(' ', 1).split(',');
        Press(CellCentre(at[0].toInt(), at[1].toInt()));
    } else {
        for (const QString& key : play.split(' ', Qt::SkipEmptyParts))
            Key(key);
    }
    QApplication::processEvents();
    QAccessible::installUpdateHandler(nullptr);

    // The table is focusable, and only the cursor's cell is focused.
    QAccessibleInterface* board = Board();
    QVERIFY(board->state().focusable);
    if (focused == QPoint(-1, -1))
        focused = QPoint(Game.HoleCol, Game.HoleRow);
    // The point holds column and row as x and y, and cellAt wants the row first.
    QAccessibleInterface* cell = board->tableInterface()->cellAt(focused.y(), focused.x());
    QVERIFY(cell->state().focusable);
    // Only rows that end on the starting cell can compare ids. The id must have changed exactly
    // when a tile came to that cell and the build does not announce, and must be the same
    // otherwise.
    if (focused == QPoint(1, 1))
        QCOMPARE(QAccessible::uniqueId(cell) != before, underFocus && !TForm::Announces());
    QCOMPARE(FocusedOnes(), QStringList({Focused(QAccessible::Cell, cell->text(QAccessible::Name))}));
    QVERIFY(cell->state().focused);
    QCOMPARE(cell->text(QAccessible::Description), description);
    if (!hearing)
        QFAIL(NotHeard);
    QCOMPARE(FocusEvents, events);
}

void TestAccessible::lateReader_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("then");
    // The hole is at column 1, row 1; 4 moves so far. After each slide, the next key at once.
    QTest::newRow("an arrow") << "Left Space" << "Up";
    QTest::newRow("an arrow onto the hole") << "Left Space" << "Left";
    QTest::newRow("another slide") << "Left Space" << "Down Space";
    QTest::newRow("after two slides") << "Left Space Down Space" << "Right";
}

// A screen reader behind the keys comes to a slide's focus event after the next key: the object
// it names still reads, and says it is focused, as when it was told.
void TestAccessible::lateReader()
{
    QFETCH(QString, keys);
    QFETCH(QString, then);
    if (TForm::Announces())
        QSKIP("with announcements the count is no cell's description, and no cell is left behind for it");
    Form1->Handle()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Form1->Handle()));
    SetGame("1234/5.67/89ab/cdef", 4);
    std::vector<QAccessible::Id> ids;
    CollectIds(Window(), ids);
    QApplication::processEvents();
    if (!SetAccessibilityActive(true))
        QFAIL(NotHeard);
    QAccessible::installUpdateHandler([](QAccessibleEvent* event) {
        if (event->type() == QAccessible::Focus)
            FocusEvents << QString::number(QAccessible::uniqueId(event->accessibleInterface()));
    });
    FocusEvents.clear();
    for (const QString& key : keys.split(' '))
        Key(key);
    QVERIFY(!FocusEvents.isEmpty());
    const QAccessible::Id slid = FocusEvents.last().toUInt();
    QAccessibleInterface* cell = QAccessible::accessibleInterface(slid);
    const QString name = cell->text(QAccessible::Name), description = cell->text(QAccessible::Description);
    for (const QString& key : then.split(' '))
        Key(key);
    QApplication::processEvents();
    QAccessible::installUpdateHandler(nullptr);
    cell = QAccessible::accessibleInterface(slid);
    QVERIFY(cell);
    QCOMPARE(cell->text(QAccessible::Name), name);
    QCOMPARE(cell->text(QAccessible::Description), description);
    QVERIFY(cell->state().focused);
    // Where it was, not gone.
    QCOMPARE(cell->parent()->indexOfChild(cell), cell->tableCellInterface()->rowIndex() * 4 + cell->tableCellInterface()->columnIndex());
    // The live cell is another object, and only it is in the table.
    QCOMPARE(FocusedOnes().size(), 1);
}

void TestAccessible::barFromTheKeyboard_data()
{
    // The second column is the caption of the submenu left open, empty for none. The third is the
    // one thing that must hold the focus at the end.
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("open");
    QTest::addColumn<QString>("focused");
    const QString item = QString::number(int(QAccessible::MenuItem));
    const auto menuItem = [](const char* name) { return Focused(QAccessible::MenuItem, name); };
    const QString board = Focused(QAccessible::Cell, "пусто");
    // F10 opens the first submenu; Left and Right go round all four items of the bar.
    QTest::newRow("F10") << "F10" << "Игра" << menuItem("Новая игра");
    QTest::newRow("Right") << "F10 Right" << "Cтиль" << menuItem("Тармик");
    QTest::newRow("Right onto ???") << "F10 Right Right" << "" << menuItem("???");
    QTest::newRow("Right onto the counter") << "F10 Right Right Right" << "" << menuItem("Ходов: 3");
    // With four items, four steps to the right come back to the start; one step to the left from
    // there reaches the counter, the last of them.
    QTest::newRow("Right round to Игра") << "F10 Right Right Right Right" << "Игра" << menuItem("Новая игра");
    QTest::newRow("Left round to the counter") << "F10 Left" << "" << menuItem("Ходов: 3");
    QTest::newRow("Left onto ???") << "F10 Left Left" << "" << menuItem("???");
    QTest::newRow("Left into Cтиль") << "F10 Left Left Left" << "Cтиль" << menuItem("Тармик");
    QTest::newRow("Down in a submenu") << "F10 Down" << "Игра" << menuItem("Выход");
    // Escape closes the menus and gives the keys back to the board's cursor cell.
    QTest::newRow("Escape in a submenu") << "F10 Escape" << "" << board;
    QTest::newRow("Escape on the counter") << "F10 Left Escape" << "" << board;
    QTest::newRow("Escape in a submenu after the counter") << "F10 Left Left Left Escape" << "" << board;
    QTest::newRow("Return on the counter") << "F10 Left Return" << "" << board;
    QTest::newRow("Return on ???") << "F10 Left Left Return" << "" << board;
    QTest::newRow("Return on Тармик") << "F10 Right Return" << "" << board;
    QTest::newRow("the board's keys again") << "F10 Left Escape Right" << "" << Focused(QAccessible::Cell, "6");
}

void TestAccessible::barFromTheKeyboard()
{
    QFETCH(QString, keys);
    QFETCH(QString, open);
    QFETCH(QString, focused);
    Form1->Handle()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Form1->Handle()));
    SetGame("1234/5.67/89ab/cdef", 3);
    // A style other than the one Тармик sets, so that choosing it shows as a change from 2 to 1.
    TileStyle = 2;
    std::shared_ptr<TBoxSeen> box;
    if (keys.endsWith("Left Left Return"))
        box = AnswerNextBox(ClickButton("OK"));
    for (const QString& key : keys.split(' '))
        Key(key);
    if (box)
        QTRY_VERIFY(box->shown);
    QTRY_VERIFY(!QApplication::activeModalWidget());
    // After the last key closed a submenu the window may not be active yet, and the cell would
    // then not read as focused.
    ActivateAfterPopups();
    QString shown;
    for (int i = 0; i < Form1->Menu()->Count(); ++i)
        if (QMenu* menu = Form1->Menu()->Items(i)->Action()->menu(); menu && menu->isVisible())
            shown = QString::fromStdString(Form1->Menu()->Items(i)->Caption());
    QCOMPARE(shown, open);
    QCOMPARE(FocusedOnes(), QStringList({focused}));
    // Only Тармик did anything.
    QCOMPARE(TileStyle, keys.endsWith("Right Return") ? 1 : 2);
    QCOMPARE(RowsOf(Game), std::string("1234/5.67/89ab/cdef"));
    QCOMPARE(Game.MoveCount, 3);
    // A submenu left open would still hold the keyboard and mouse when cleanup frees the window.
    if (!open.isEmpty())
        QApplication::activePopupWidget()->hide();
}

// Supplies main with a QApplication, which the widgets need. The include after it is required
// because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestAccessible)
#include "tst_accessible.moc"
