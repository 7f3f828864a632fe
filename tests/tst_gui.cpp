// The class library: stored forms and their faults, guarded handlers, canvas, colours, menu bar.
#include "tests/boxfixture.h"
#include "tests/probeform.h"

#include "gui/barlayout_p.h"
#include "gui/dialogs.h"
#include "gui/menubar_p.h"

#include <QAccessible>
#include <QAction>
#include <QKeySequence>
#include <QApplication>
#include <QFontInfo>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QTimer>
#include <QWindow>
#include <QtTest>

namespace {

// Events are handled first so that a pending Invalidate has been painted before the picture is
// taken. Taking it must not run the form's paint handler again: handlerExceptionsAreShown counts
// exactly one more paint after an Invalidate and this call. The RGB32 format makes pixel() return
// opaque values that compare equal to qRgb().
QImage ClientPicture(TForm& form)
{
    QApplication::processEvents();
    QWidget* client = form.Handle()->findChild<QWidget*>(QStringLiteral("ClientArea"));
    return client->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Looks the bar up by type and object name. findChild gives null when nothing matches, and the
// callers use the result unchecked, so the bar must keep the name MenuBar.
TMenuBarWidget* BarOf(TForm& form)
{
    return form.Handle()->findChild<TMenuBarWidget*>(QStringLiteral("MenuBar"));
}

// A click as a user's reaches the program: the pointer moves there, then presses and releases,
// all through the platform to the window under it. From Qt 6.8 a press in an open submenu picks
// an item only if the pointer has moved since the submenu opened (past the drag distance from
// where the platform last saw it, or by more than six moves); otherwise it closes the submenu.
// Events sent straight to a widget never reach the platform, so to Qt the pointer never moved.
void UserClick(QWidget* widget, QPoint at)
{
    // windowHandle() is null until the native window exists, so callers first wait until the
    // widget's window is exposed or visible. The point goes through global coordinates because the
    // widget may lie anywhere inside its window.
    QWindow* window = widget->window()->windowHandle();
    const QPoint pos = window->mapFromGlobal(widget->mapToGlobal(at));
    QTest::mouseMove(window, pos);
    QTest::mouseClick(window, Qt::LeftButton, {}, pos);
}

}  // namespace

// Runs the class library through a probe form that counts and records what its handlers receive.
// The tests work on real windows, so most wait for exposure or activation before sending input,
// and run the event loop before looking at the outcome. Application, its font and any open popup
// outlive a single test; a test that changes one of them has to put it back, or the tests after it
// start from a different state.
class TestGui : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void brokenResources_data();
    void brokenResources();
    void brokenResourceFailsTheStart();
    void resourceApplied();
    void ownedComponents();
    void handlerExceptionsAreShown_data();
    void handlerExceptionsAreShown();
    void oneInvalidateIsOnePaint_data();
    void oneInvalidateIsOnePaint();
    void rectangleEdges();
    void textOutBox();
    void colours_data();
    void colours();
    void menuBarClicks();
    void menuBarKeys_data();
    void menuBarKeys();
    void keyDown_data();
    void keyDown();
    void terminateDuringFirstShow();
    void barRows_data();
    void barRows();
    void barPlacement_data();
    void barPlacement();
    void menuBarWrapsForLargeFonts_data();
    void menuBarWrapsForLargeFonts();
    void menuBarFace();
    void messageBoxLines_data();
    void messageBoxLines();
    void accessibleGrid_data();
    void accessibleGrid();
};

void TestGui::initTestCase()
{
    // The tests below need the library's Application set up, and Qt Test runs this slot before
    // them. The title matters too: handlerExceptionsAreShown expects it as the title of the error
    // box.
    Application->Initialize();
    Application->Title = "probe";
}

// Each row pairs a form class with a fragment of the message its resource must cause. The
// fragments stop where the text would depend on detail, such as the byte at which TBADJSON breaks
// off. The resource goes by the class name in capitals, so TNoSuchForm is reported as TNOSUCHFORM.
void TestGui::brokenResources_data()
{
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("message");
    QTest::newRow("missing") << "TNoSuchForm" << "form resource TNOSUCHFORM: not found";
    QTest::newRow("not JSON") << "TBadJson" << "TBADJSON: malformed at byte";
    QTest::newRow("unknown property") << "TUnknownProp" << "unknown property Colour";
    QTest::newRow("handler not published") << "TUnpublished"
                                           << "OnShow names ProbeMissing, which TUnpublished does not publish";
    QTest::newRow("handler of the wrong kind") << "TWrongKind" << "ProbeShow is not a mouse event handler";
    QTest::newRow("key handler of the wrong kind") << "TWrongKey" << "ProbeMouse is not a key event handler";
    QTest::newRow("menu that is not there") << "TNoMenu" << "Menu names MainMenu9";
    QTest::newRow("unknown colour") << "TBadColour" << "Color is not a colour";
    QTest::newRow("unknown font style") << "TBadFont" << "Font.Style has no value fsBlinking";
    QTest::newRow("name used twice") << "TTwice" << "the name NGame is used twice";
    QTest::newRow("another class") << "TWrongClass" << "describes class 'TSomethingElse', not TWrongClass";
    QTest::newRow("number that is not") << "TBrokenStart" << "ClientWidth must be a whole number";
}

void TestGui::brokenResources()
{
    QFETCH(QString, className);
    QFETCH(QString, message);
    try {
        // The constructor itself reads the resource, so a fault has to come out of it as an
        // Exception before any form exists to be shown.
        TProbeForm form(className.toStdString());
        QFAIL("the form was built");
    } catch (const Exception& error) {
        QVERIFY2(QString::fromUtf8(error.what()).contains(message), error.what());
    }
}

// A faulty main form has to end the whole program, so this runs in a process of its own, from the
// directory of the test program. It must end by a normal exit with code 1 and not by a crash. The
// output is compared whole: title, a bar, then the message with the resource's name in front.
void TestGui::brokenResourceFailsTheStart()
{
    QProcess program;
    program.start(QCoreApplication::applicationDirPath() + "/brokenstart", {});
    // This is false when the program could not be started as well as when it is still running
    // after 30 seconds.
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 1);
    QCOMPARE(QString::fromUtf8(program.readAllStandardOutput()).trimmed(),
             QString("broken start|form resource TBROKENSTART: ClientWidth must be a whole number"));
}

// Compares the built form with the values stored in its resource. Later tests rest on some of
// these: the client size of 200 by 100, the border of 2, and the four items on the bar.
void TestGui::resourceApplied()
{
    TProbeForm form;
    QCOMPARE(form.Name, std::string("Probe"));
    QCOMPARE(form.ClientWidth(), 200);
    QCOMPARE(form.ClientHeight(), 100);
    QCOMPARE(form.BorderWidth(), 2);
    QCOMPARE(form.Font.Name, std::string("Arial"));
    QCOMPARE(form.Font.Size, 16);
    QCOMPARE(form.Font.Style, TFontStyles(fsBold));
    QCOMPARE(form.Menu()->Count(), 4);
    QCOMPARE(form.Component<TMenuItem>("NFile")->Items(0)->Caption(), std::string("Новая игра"));
    // The counter item has no handler, which is what menuBarClicks and menuBarKeys rely on when
    // they expect no click from it.
    QVERIFY(!form.Component<TMenuItem>("NCount")->OnClick);
    // Component throws for a name it does not know, where FindComponent gives null. Use the latter
    // when a component may be absent.
    QVERIFY_THROWS_EXCEPTION(Exception, form.Component<TMenuItem>("NoSuchItem"));
    form.Show();
    QCOMPARE(form.Shows, 1);
}

void TestGui::ownedComponents()
{
    // Made with an owner, a component is the owner's to free (the sanitizer build sees a leak
    // otherwise); freed first, it leaves the owner, which must not free it again.
    auto* form = new TProbeForm;
    auto* kept = new TMenuItem(form);
    // The name is given after the owner has taken the item in, so the lookup has to go by the name
    // the component has now, not the one it had when it was added.
    kept->Name = "Kept";
    auto* freed = new TMenuItem(form);
    freed->Name = "Freed";
    QCOMPARE(form->FindComponent("Kept"), kept);
    delete freed;
    QVERIFY(!form->FindComponent("Freed"));
    QCOMPARE(form->FindComponent("Kept"), kept);
    // Nothing is left to compare after this. A second free of the item deleted above would show up
    // here as a crash or a sanitizer report.
    delete form;
}

void TestGui::handlerExceptionsAreShown_data()
{
    QTest::addColumn<QString>("handler");
    QTest::newRow("paint") << "paint";
    QTest::newRow("mouse") << "mouse";
    QTest::newRow("key") << "key";
    QTest::newRow("menu click") << "click";
}

// Qt does not support exceptions thrown through its event handling, so the library must catch them
// at each way into a handler. The rows take the four ways in turn and expect the same box, with
// the text of the exception, from each.
void TestGui::handlerExceptionsAreShown()
{
    QFETCH(QString, handler);
    TProbeForm form;
    form.Show();
    QVERIFY(QTest::qWaitForWindowExposed(form.Handle()));
    QWidget* client = form.Handle()->findChild<QWidget*>(QStringLiteral("ClientArea"));

    // The answer is set up before the fault because a message box holds up its caller until it is
    // closed; code after the fault could not press OK. The returned record is filled in when the
    // box comes.
    auto box = AnswerNextBox(ClickButton("OK"));
    if (handler == "paint") {
        form.FailPaint = true;
        form.Invalidate();
        ClientPicture(form);
    } else if (handler == "mouse") {
        form.FailMouse = true;
        QTest::mouseClick(client, Qt::LeftButton, {}, QPoint(10, 10));
    } else if (handler == "key") {
        form.FailKey = true;
        QTest::keyClick(client, Qt::Key_Space);
    } else {
        form.FailClick = true;
        // Triggers the action itself, leaving out the bar and the pointer; menuBarClicks covers
        // that way.
        form.Component<TMenuItem>("NRun")->Action()->trigger();
    }
    QTRY_VERIFY(box->shown);
    QCOMPARE(box->title, QString("probe"));
    QCOMPARE(box->text, QString("probe failure"));
    QCOMPARE(box->icon, QMessageBox::Critical);

    // The window goes on working.
    const int paints = form.Paints;
    // No further box is answered from here on, so the handlers must run through without throwing
    // again.
    form.Invalidate();
    ClientPicture(form);
    QCOMPARE(form.Paints, paints + 1);
    // A different point from the first press at 10,10, so that LastPress can match only if this
    // press got through.
    QTest::mouseClick(client, Qt::LeftButton, {}, QPoint(150, 60));
    QCOMPARE(form.LastPress, std::make_pair(150, 60));
    form.Component<TMenuItem>("NRun")->Action()->trigger();
    // The click row has triggered the item twice, the other rows once. Whether the failing call
    // was counted is left open, hence at least one.
    QVERIFY(form.Clicks >= 1);
}

// Counts the paint events a widget gets.
class TPaintCount : public QObject {
public:
    explicit TPaintCount(QWidget* widget) { widget->installEventFilter(this); }
    int Paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The comparison adds 1 for a paint event and 0 for another. The base class then returns
        // false, so the widget still gets the event and paints as usual.
        Paints += event->type() == QEvent::Paint;
        return QObject::eventFilter(watched, event);
    }
};

void TestGui::oneInvalidateIsOnePaint_data()
{
    QTest::addColumn<bool>("draws");
    QTest::newRow("a paint handler that draws") << true;
    QTest::newRow("a paint handler that draws nothing") << false;
}

// Counts at two levels: Paints on the form is the runs of the handler, and the filter's count is
// the paint events Qt sent to the client area. Both must rise by exactly one, since drawing inside
// the handler could ask for another paint and keep the window repainting for ever.
void TestGui::oneInvalidateIsOnePaint()
{
    QFETCH(bool, draws);
    TProbeForm form;
    form.Show();
    QVERIFY(QTest::qWaitForWindowExposed(form.Handle()));
    // Gets the paints of the first show out of the way before the counting starts.
    ClientPicture(form);
    form.DrawOnPaint = draws;
    TPaintCount count(form.Handle()->findChild<QWidget*>(QStringLiteral("ClientArea")));
    const int paints = form.Paints;
    form.Invalidate();
    // Turns of the loop enough for a second paint, asked for during the first, to come.
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    QCOMPARE(form.Paints, paints + 1);
    QCOMPARE(count.Paints, 1);
}

void TestGui::rectangleEdges()
{
    TProbeForm form;
    form.Show();
    ClientPicture(form);
    // Colours are packed with red in the lowest byte, so 0x0000FF is red and not blue.
    form.Canvas->Brush.Color = 0x0000FF;
    // Drawn outside a paint handler, and still expected in the picture taken next. The brush fills
    // 11..18 across and 11..13 down, inside the outline. The points below take the corners, two
    // edges, two opposite corners of the fill, and one pixel beyond each side, where the
    // background must be untouched.
    form.Canvas->Rectangle(10, 10, 20, 15);
    const QImage picture = ClientPicture(form);
    const QRgb black = qRgb(0, 0, 0), red = qRgb(255, 0, 0), window = ColorToQColor(clMenu).rgb();
    // Right and bottom are exclusive: the outline runs along 10..19 and 10..14.
    struct {
        int x, y;
        QRgb colour;
    } expected[] = {
        {10, 10, black}, {19, 10, black}, {10, 14, black}, {19, 14, black}, {15, 10, black}, {15, 14, black},
        {11, 11, red},   {18, 13, red},   {20, 12, window}, {15, 15, window}, {9, 12, window}, {15, 9, window},
    };
    for (const auto& pixel : expected)
        QVERIFY2(picture.pixel(pixel.x, pixel.y) == pixel.colour,
                 qPrintable(QString("%1,%2").arg(pixel.x).arg(pixel.y)));
}

void TestGui::textOutBox()
{
    TProbeForm form;
    form.Show();
    ClientPicture(form);
    form.Canvas->Brush.Color = 0xFF0000;
    form.Canvas->TextOut(30, 20, "1");
    const QImage picture = ClientPicture(form);
    const QRgb blue = qRgb(0, 0, 255), window = ColorToQColor(clMenu).rgb();
    // Opaque: the text's box takes the brush colour from its top-left corner on.
    QCOMPARE(picture.pixel(30, 20), blue);
    QCOMPARE(picture.pixel(29, 20), window);
    QCOMPARE(picture.pixel(30, 19), window);
    // right and bottom start at the box's first pixel, checked above, and grow to the farthest
    // blue one.
    int right = 30, bottom = 20, white = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            if (picture.pixel(x, y) == blue) {
                right = std::max(right, x);
                bottom = std::max(bottom, y);
            }
            // Counts the pixels of the digit that are fully white; blended ones at its edges match
            // neither colour.
            white += picture.pixel(x, y) == qRgb(255, 255, 255);
        }
    // The limits are loose because the size of a glyph depends on the font found. The last blue
    // column may be 36 to 49, a box 7 to 20 pixels wide, and the last blue row 36 to 49, a box 17
    // to 30 high. The count of white shows that the digit was drawn on the box and not hidden by
    // it.
    QVERIFY(right > 35 && right < 50);
    QVERIFY(bottom > 35 && bottom < 50);
    QVERIFY(white > 10);
}

void TestGui::colours_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("known");
    QTest::addColumn<QColor>("colour");
    const QPalette palette = QApplication::palette();
    // 0x66CCFF holds blue 0x66, green 0xCC and red 0xFF, which gives the QColor 255, 204, 102.
    QTest::newRow("amber, packed BGR") << "0x66CCFF" << true << QColor(255, 204, 102);
    QTest::newRow("blue, packed BGR") << "0xFF6600" << true << QColor(0, 102, 255);
    QTest::newRow("decimal") << "255" << true << QColor(255, 0, 0);
    QTest::newRow("clBlack") << "clBlack" << true << QColor(0, 0, 0);
    QTest::newRow("clWhite") << "clWhite" << true << QColor(255, 255, 255);
    // The two names below follow the application's palette, so the expected colour is read from it
    // and not written as a number.
    QTest::newRow("clMenu") << "clMenu" << true << palette.color(QPalette::Window);
    QTest::newRow("clBtnHighlight") << "clBtnHighlight" << true << palette.color(QPalette::Light);
    QTest::newRow("unknown name") << "clPlaid" << false << QColor();
    // The largest packed colour is 0xFFFFFF; this is one more.
    QTest::newRow("too large") << "0x1000000" << false << QColor();
    QTest::newRow("empty") << "" << false << QColor();
}

void TestGui::colours()
{
    QFETCH(QString, name);
    QFETCH(bool, known);
    QFETCH(QColor, colour);
    // The start value equals none of the fixed colours in the table, so a call that reports
    // success without setting the colour is found out. For an unknown name the colour is not
    // looked at.
    TColor color = 12345;
    QCOMPARE(ColorFromName(name.toStdString(), color), known);
    if (known)
        QCOMPARE(ColorToQColor(color), colour);
}

// Clicks go through the platform, so the bar, its submenus and the popup handling of Qt all take
// part. ItemRects gives the items in bar order: 0 is NFile, 1 NStyle, 2 NRun and 3 NCount.
void TestGui::menuBarClicks()
{
    TProbeForm form;
    form.Show();
    QVERIFY(QTest::qWaitForWindowExposed(form.Handle()));
    TMenuBarWidget* bar = BarOf(form);
    const std::vector<QRect> items = bar->ItemRects();
    QCOMPARE(items.size(), std::size_t(4));

    // A command on the bar runs on click; the counter item has no command.
    UserClick(bar, items[2].center());
    QCOMPARE(form.Clicks, 1);
    QCOMPARE(form.Clicked, form.Component<TMenuItem>("NRun"));
    UserClick(bar, items[3].center());
    QCOMPARE(form.Clicks, 1);

    // An item with a submenu opens it below itself, as a popup of the form's window
    // (without one, Wayland maps the submenu as a window of its own).
    QWindow* window = form.Handle()->windowHandle();
    QMenu* submenu = form.Component<TMenuItem>("NFile")->Action()->menu();
    UserClick(bar, items[0].center());
    QTRY_VERIFY(submenu->isVisible());
    QCOMPARE(submenu->windowHandle()->transientParent(), window);
    QVERIFY(submenu->geometry().top() >= bar->mapToGlobal(items[0].bottomLeft()).y());
    QAction* open = form.Component<TMenuItem>("NOpen")->Action();
    // The submenu is a window of its own, so UserClick takes the handle of that window and not the
    // form's.
    UserClick(submenu, submenu->actionGeometry(open).center());
    QTRY_COMPARE(form.Clicks, 2);
    QCOMPARE(form.Clicked, form.Component<TMenuItem>("NOpen"));
    QVERIFY(!submenu->isVisible());

    // With one submenu open, moving onto the next bar item opens its submenu instead.
    QMenu* styles = form.Component<TMenuItem>("NStyle")->Action()->menu();
    UserClick(bar, items[0].center());
    QTRY_VERIFY(submenu->isVisible());
    const QPoint onStyle = bar->mapToGlobal(items[1].center());
    // An open popup takes the mouse, so a move over the bar arrives at the submenu with a position
    // outside it. The event imitates that: its local position is worked out from the global one,
    // which lies on the NStyle item.
    QMouseEvent move(QEvent::MouseMove, submenu->mapFromGlobal(onStyle), onStyle, Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(submenu, &move);
    QTRY_VERIFY(styles->isVisible());
    QVERIFY(!submenu->isVisible());
    QCOMPARE(styles->windowHandle()->transientParent(), window);
    // An open popup would take the input of the tests that follow.
    styles->hide();
}

// open names the submenu that must be showing at the end and current the item that is active. With
// open empty and current set, the bar itself holds the keys; with both empty, they are back with
// the client area. clicked names the one item whose command ran, or is empty.
void TestGui::menuBarKeys_data()
{
    QTest::addColumn<QString>("bar");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("open");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("clicked");
    // The probe's bar: NFile and NStyle with submenus, then the command NRun and NCount.
    const auto row = [](const char* name, const QStringList& keys, const QString& open, const QString& current,
                        const QString& clicked, const QString& bar = QStringLiteral("TProbeForm")) {
        QTest::newRow(name) << bar << keys << open << current << clicked;
    };
    // F10 opens the first submenu with its first item current; Left and Right go round every
    // item of the bar, as on a stock menu bar, and the bar holds the keys on an item without one.
    row("F10", {"F10"}, "NFile", "NOpen", "");
    row("Right to the next submenu", {"F10", "Right"}, "NStyle", "NPlain", "");
    row("Right to a command", {"F10", "Right", "Right"}, "", "NRun", "");
    row("Right to the last item", {"F10", "Right", "Right", "Right"}, "", "NCount", "");
    row("Right round to the first", {"F10", "Right", "Right", "Right", "Right"}, "NFile", "NOpen", "");
    row("Left round to the last", {"F10", "Left"}, "", "NCount", "");
    // F10 opens NFile, then the three Lefts go to NCount, NRun and NStyle, whose submenu opens
    // with its first item current.
    row("Left back into a submenu", {"F10", "Left", "Left", "Left"}, "NStyle", "NPlain", "");
    row("Return in a submenu", {"F10", "Right", "Return"}, "", "", "NPlain");
    row("Return on a command", {"F10", "Left", "Left", "Return"}, "", "", "NRun");
    row("Space on a command", {"F10", "Left", "Left", "Space"}, "", "", "NRun");
    // The counter has no command, so Return runs nothing, but it still ends the use of the bar.
    row("Return on an item without a command", {"F10", "Left", "Return"}, "", "", "");
    row("Escape in a submenu", {"F10", "Escape"}, "", "", "");
    row("Escape on a command", {"F10", "Left", "Left", "Escape"}, "", "", "");
    // One Escape leaves the bar altogether, even though the bar held the keys just before the
    // submenu opened.
    row("Escape in a submenu reached from a command", {"F10", "Left", "Left", "Left", "Escape"}, "", "", "");
    // A bar whose only submenu is its last item: NRun, NCount, then NFile.
    row("F10 to a submenu on the last item", {"F10"}, "NFile", "NOpen", "", "TProbeLastMenu");
}

void TestGui::menuBarKeys()
{
    QFETCH(QString, bar);
    QFETCH(QStringList, keys);
    QFETCH(QString, open);
    QFETCH(QString, current);
    QFETCH(QString, clicked);
    TProbeForm form(bar.toStdString());
    form.Show();
    // Keys go to the focus widget, and there is one only while a window of the program is active.
    form.Handle()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.Handle()));
    QWidget* client = form.Handle()->findChild<QWidget*>(QStringLiteral("ClientArea"));
    QWidget* barWidget = form.Handle()->findChild<QWidget*>(QStringLiteral("MenuBar"));
    QCOMPARE(QApplication::focusWidget(), client);
    // Offscreen, the activation stays with a submenu that has closed, where a window system
    // gives it back to the window.
    const auto activate = [&] {
        // Popups that are closing or opening get their events first, otherwise the checks below
        // would see the old state. With a popup or a modal box up, the form must not take the
        // activation, as the keys belong to the other window.
        QApplication::processEvents();
        if (QApplication::activePopupWidget() || QApplication::activeModalWidget() ||
            QApplication::activeWindow() == form.Handle())
            return true;
        form.Handle()->activateWindow();
        return QTest::qWaitForWindowActive(form.Handle());
    };
    for (const QString& key : keys) {
        // Where a window system sends the key: to the open submenu, or to the focused widget.
        QVERIFY(activate());
        QWidget* target = QApplication::activePopupWidget();
        // The row's key name is parsed as a shortcut, and the key of its first chord is the one
        // pressed.
        QTest::keyClick(target ? target : QApplication::focusWidget(), QKeySequence(key)[0].key());
    }
    QVERIFY(activate());
    QString shown;
    // FindComponent is used because the second bar has no NStyle, and Component would throw there.
    // A null result passes through dynamic_cast as null and is skipped.
    for (const char* name : {"NFile", "NStyle"})
        if (auto* item = dynamic_cast<TMenuItem*>(form.FindComponent(name)); item && item->Action()->menu()->isVisible())
            shown = name;
    QCOMPARE(shown, open);
    QAction* active = QApplication::activePopupWidget() ? static_cast<QMenu*>(QApplication::activePopupWidget())->activeAction()
                                                        : nullptr;
    if (!open.isEmpty()) {
        QCOMPARE(form.Component<TMenuItem>(current.toStdString())->Action(), active);
        // A submenu opened by key must be tied to the form's window just as one opened by a click.
        QCOMPARE(form.Component<TMenuItem>(open.toStdString())->Action()->menu()->windowHandle()->transientParent(),
                 form.Handle()->windowHandle());
        QApplication::activePopupWidget()->hide();
    } else if (!current.isEmpty()) {
        // The bar holds the keys.
        QCOMPARE(QApplication::focusWidget(), barWidget);
        // Focus on the bar does not tell which item is current, so that is read from the
        // accessible interface. Its children are expected in the order of the bar's actions, which
        // is why the action's index serves as the child's.
        QAccessibleInterface* item = QAccessible::queryAccessibleInterface(barWidget)->child(
            static_cast<int>(barWidget->actions().indexOf(form.Component<TMenuItem>(current.toStdString())->Action())));
        QVERIFY(item->state().focused);
    } else {
        // The keys are back with the client area.
        QCOMPARE(QApplication::focusWidget(), client);
    }
    QCOMPARE(form.Clicks, clicked.isEmpty() ? 0 : 1);
    if (!clicked.isEmpty())
        QCOMPARE(form.Clicked, form.Component<TMenuItem>(clicked.toStdString()));
    // None of these keys reached the form's own handler but F10 itself.
    QCOMPARE(form.Keys.size(), std::size_t(1));
}

// The Qt key and modifiers go in; the library's key code and shift state must come out. A key of 0
// stands for a key that must not reach the handler at all.
void TestGui::keyDown_data()
{
    QTest::addColumn<int>("qtKey");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("shift");
    const int none = Qt::NoModifier;
    QTest::newRow("Left") << int(Qt::Key_Left) << none << int(vkLeft) << 0;
    QTest::newRow("Up") << int(Qt::Key_Up) << none << int(vkUp) << 0;
    QTest::newRow("Right") << int(Qt::Key_Right) << none << int(vkRight) << 0;
    QTest::newRow("Down") << int(Qt::Key_Down) << none << int(vkDown) << 0;
    QTest::newRow("Space") << int(Qt::Key_Space) << none << int(vkSpace) << 0;
    QTest::newRow("Return") << int(Qt::Key_Return) << none << int(vkReturn) << 0;
    // Both Enter keys arrive as vkReturn, and the keypad modifier leaves no trace in the shift
    // state.
    QTest::newRow("Enter on the keypad") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << int(vkReturn) << 0;
    QTest::newRow("a letter") << int(Qt::Key_Q) << none << int('Q') << 0;
    // The code is that of the digit, not of the character Shift makes of it; Shift is told by the
    // state alone.
    QTest::newRow("a digit with Shift") << int(Qt::Key_7) << int(Qt::ShiftModifier) << int('7') << int(ssShift);
    QTest::newRow("Ctrl+Alt+Home") << int(Qt::Key_Home) << int(Qt::ControlModifier | Qt::AltModifier) << int(vkHome)
                                   << int(ssCtrl | ssAlt);
    // The function keys follow one another from vkF1, so F12 is 11 further on.
    QTest::newRow("F12") << int(Qt::Key_F12) << none << int(vkF1 + 11) << 0;
    QTest::newRow("a key the library does not pass on") << int(Qt::Key_VolumeUp) << none << 0 << 0;
}

void TestGui::keyDown()
{
    QFETCH(int, qtKey);
    QFETCH(int, modifiers);
    QFETCH(int, key);
    QFETCH(int, shift);
    TProbeForm form;
    form.Show();
    QVERIFY(QTest::qWaitForWindowExposed(form.Handle()));
    QWidget* client = form.Handle()->findChild<QWidget*>(QStringLiteral("ClientArea"));
    QTest::keyClick(client, Qt::Key(qtKey), Qt::KeyboardModifiers(modifiers));
    if (key == 0) {
        QVERIFY(form.Keys.empty());
        return;
    }
    // keyClick sends a press and a release, so a single entry also shows that the release is not
    // reported as a key.
    QCOMPARE(form.Keys.size(), std::size_t(1));
    QCOMPARE(int(form.Keys[0].first), key);
    QCOMPARE(int(form.Keys[0].second), shift);
}

class TMainProbe : public TProbeForm {
public:
    // CreateForm makes the form through a constructor that takes a TComponent pointer. The
    // argument is dropped here and the default probe form is built.
    explicit TMainProbe(TComponent*) {}
};

// Ending the program from OnShow can come before the main event loop runs, and Qt ignores a quit
// given while no loop is running. Run must still return by itself.
void TestGui::terminateDuringFirstShow()
{
    TMainProbe* form = nullptr;
    Application->CreateForm(form);
    // Set between CreateForm and Run, so the form has to exist already but not have been shown.
    form->QuitOnShow = true;
    bool hung = false;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    // Ends the loop after five seconds if Run has not returned, so that a failure is reported and
    // does not stall the whole test run. The lambda refers to locals, which is sound because the
    // timer is a local too and cannot fire after the function returns.
    connect(&watchdog, &QTimer::timeout, [&] {
        hung = true;
        QCoreApplication::exit();
    });
    watchdog.start(5000);
    Application->Run();
    QVERIFY(!hung);
}

void TestGui::barRows_data()
{
    QTest::addColumn<QList<int>>("widths");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("spacing");
    QTest::addColumn<QList<int>>("rows");
    // The bar keeps 3 pixels at each side (a frame of 1 and a margin of 2).
    QTest::newRow("all on one row") << QList<int>{30, 40, 50} << 200 << 3 << QList<int>{0, 0, 0};
    QTest::newRow("an item ending at the edge stays") << QList<int>{50, 50} << 106 << 0 << QList<int>{0, 0};
    // Two items of 50 and 3 pixels at each side need 106, so 105 is one short.
    QTest::newRow("an item a pixel past the edge moves") << QList<int>{50, 50} << 105 << 0 << QList<int>{0, 1};
    // 3 + 50 + 10 + 41 + 3 makes 107, one more than the bar has; without the spacing both would
    // fit.
    QTest::newRow("the spacing counts") << QList<int>{50, 41} << 106 << 10 << QList<int>{0, 1};
    QTest::newRow("a row per item when narrow") << QList<int>{60, 60, 60} << 100 << 0 << QList<int>{0, 1, 2};
    QTest::newRow("an item wider than the bar keeps a row") << QList<int>{20, 300, 20} << 100 << 0
                                                            << QList<int>{0, 1, 2};
    // The first item has no earlier row to leave, so it must not start a new one and leave row 0
    // empty.
    QTest::newRow("a wide first item stays on the first row") << QList<int>{300, 20} << 100 << 0 << QList<int>{0, 1};
    QTest::newRow("no items") << QList<int>{} << 100 << 0 << QList<int>{};
}

void TestGui::barRows()
{
    QFETCH(QList<int>, widths);
    QFETCH(int, width);
    QFETCH(int, spacing);
    QFETCH(QList<int>, rows);
    // Frame, margin beside, margin above and below, spacing. The third has no part in where rows
    // break.
    const TBarMetrics metrics{1, 2, 5, spacing};
    const std::vector<int> broken = BreakRows(std::vector<int>(widths.begin(), widths.end()), width, metrics);
    QCOMPARE(QList<int>(broken.begin(), broken.end()), rows);
}

// The first item starts at 3,4, past the frame and the margins. The second is at 3 + 30 + 4 = 37.
// Items get the height of the tallest, 24, whatever row they are in, and the spacing does not
// apply between rows, so the third is at 4 + 24 = 28. The bar ends at 28 + 24 + 4 = 56. With no
// items it is 4 + 20 + 4 = 28.
void TestGui::barPlacement_data()
{
    QTest::addColumn<QList<QSize>>("sizes");
    QTest::addColumn<QList<int>>("rows");
    QTest::addColumn<QList<QRect>>("rects");
    QTest::addColumn<int>("height");
    // A frame of 1, margins of 2 beside and 3 above and below, 4 between items; an empty bar is
    // one 20-pixel row high.
    QTest::newRow("two rows as tall as the tallest item")
        << QList<QSize>{{30, 20}, {40, 24}, {50, 20}} << QList<int>{0, 0, 1}
        << QList<QRect>{{3, 4, 30, 24}, {37, 4, 40, 24}, {3, 28, 50, 24}} << 56;
    QTest::newRow("no items") << QList<QSize>{} << QList<int>{} << QList<QRect>{} << 28;
}

void TestGui::barPlacement()
{
    QFETCH(QList<QSize>, sizes);
    QFETCH(QList<int>, rows);
    QFETCH(QList<QRect>, rects);
    QFETCH(int, height);
    const TBarMetrics metrics{1, 2, 3, 4};
    const std::vector<QRect> placed =
        PlaceItems(std::vector<QSize>(sizes.begin(), sizes.end()), std::vector<int>(rows.begin(), rows.end()), metrics);
    QCOMPARE(QList<QRect>(placed.begin(), placed.end()), rects);
    QCOMPARE(BarHeight(placed, metrics, 20), height);
}

void TestGui::menuBarWrapsForLargeFonts_data()
{
    QTest::addColumn<int>("points");
    QTest::newRow("9 pt") << 9;
    QTest::newRow("14 pt") << 14;
    QTest::newRow("18 pt") << 18;
}

// A larger font must make the bar taller and the window with it, while the client area keeps its
// stored 200 by 100. The reserved caption makes room for the longest counter before the first
// show, so a counter that grows during a game does not change the window's size.
void TestGui::menuBarWrapsForLargeFonts()
{
    QFETCH(int, points);
    const QFont original = QApplication::font();
    QFont large = original;
    large.setPointSize(points);
    // The font belongs to the application, and has to be set before the form is built so that the
    // form takes it up from the start.
    QApplication::setFont(large);
    TProbeForm form;
    // Room for a longer counter, as a long game gives; the rows are settled as the form lays out.
    form.Component<TMenuItem>("NCount")->SetReservedCaption("Ходов: 12345");
    form.Show();
    QVERIFY(QTest::qWaitForWindowExposed(form.Handle()));
    const QSize shown = form.Handle()->size();
    form.Component<TMenuItem>("NCount")->SetCaption("Ходов: 12345");
    QApplication::processEvents();
    QCOMPARE(form.Handle()->size(), shown);
    TMenuBarWidget* bar = BarOf(form);
    QWidget* client = form.Handle()->findChild<QWidget*>(QStringLiteral("ClientArea"));
    const std::vector<QRect> items = bar->ItemRects();
    // Put back before the checks below, since a failing one returns at once and would leave the
    // large font to the tests after this.
    QApplication::setFont(original);

    QCOMPARE(client->size(), QSize(200, 100));
    // The bar, the client area of 100 and a border of 2 above and below it.
    QCOMPARE(form.Handle()->height(), bar->height() + 100 + 4);
    QCOMPARE(client->y(), bar->height() + 2);
    for (std::size_t i = 0; i < items.size(); ++i) {
        QVERIFY2(bar->rect().contains(items[i]), qPrintable(QString("item %1 is out of sight").arg(i)));
        // Compares each pair once, with the items before this one.
        for (std::size_t j = 0; j < i; ++j)
            QVERIFY(!items[i].intersects(items[j]));
    }
    // At 9 points either layout is accepted; from 14 points on the last item must lie lower than
    // the first.
    if (points >= 14)
        QVERIFY2(items.back().top() > items.front().top(), "the counter did not move to a further row");
}

void TestGui::menuBarFace()
{
    // With the player's fonts alone, fontconfig's own choice for the bar is Liberation Mono.
    TProbeForm form;
    // QFontInfo tells the face really found, where the QFont would only repeat what was asked for.
    const QFontInfo face(BarOf(form)->font());
    QCOMPARE(face.family(), QStringLiteral("Liberation Sans"));
    QVERIFY(!face.fixedPitch());
}

// lines is the number of lines the box must show. 0 stands for text that has to be broken, where
// the exact number depends on the screen.
void TestGui::messageBoxLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("lines");
    // One line of 359 characters without a line break, so any further line comes from the box.
    const QString wide = QString("Слово ").repeated(60).trimmed();
    QTest::newRow("one short line") << "Готово." << 1;
    QTest::newRow("two lines wider than half the screen")
        << QString("Первая строка, длиннее половины экрана: ").repeated(2) + "\nВторая строка." << 2;
    QTest::newRow("tab before the first line") << "\tОтступ\nВторая строка" << 2;
    // Only a line the screen cannot hold is broken, and then at the screen's width.
    QTest::newRow("a line wider than the screen") << wide << 0;
}

void TestGui::messageBoxLines()
{
    QFETCH(QString, text);
    QFETCH(int, lines);
    auto box = AnswerNextBox(ClickButton("OK"));
    // Does not return until the box has been answered, so the record is complete on the next line.
    ShowMessage(text.toStdString());
    QVERIFY(box->shown);
    QVERIFY(!box->textCut);
    QVERIFY2(box->screen.contains(box->frame), "the box does not fit on the screen");
    // A line that was broken must still use the screen: the box has to be wider than three
    // quarters of it, which rules out a narrow column of text. On a screen 800 wide that is more
    // than 600.
    if (lines > 0)
        QCOMPARE(box->textLines, lines);
    else
        QVERIFY2(box->textLines > 1 && box->frame.width() > box->screen.width() * 3 / 4,
                 qPrintable(QString("%1 lines in a box %2 wide").arg(box->textLines).arg(box->frame.width())));
    QCOMPARE(box->resizedTo, QList<QSize>{});
    // The result is empty when the box is centred, and otherwise serves as the message of the
    // failure.
    const QByteArray off = OffCentre(box->frame, box->screen, 2);
    QVERIFY2(off.isEmpty(), off.constData());
}

void TestGui::accessibleGrid_data()
{
    QTest::addColumn<int>("pitch");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("throws");
    // The probe's client area is 200 x 100; cells that do not fit whole are no cells.
    QTest::newRow("50-pixel cells") << 50 << 49 << 4 << 2 << false;
    // 200 / 30 gives 6 columns and 100 / 30 gives 3 rows; the 20 pixels left at the right and 10
    // at the bottom belong to no cell.
    QTest::newRow("30-pixel cells") << 30 << 28 << 6 << 3 << false;
    QTest::newRow("a name that throws") << 50 << 49 << 4 << 2 << true;
    QTest::newRow("no grid") << 0 << 0 << 0 << 0 << false;
}

// Reads the grid the way a screen reader does, through Qt's accessible interfaces. The grid is
// described by a name, a pitch from cell to cell and the size of a cell, and the handlers supply
// the texts. With a pitch of 0 the client area must stay a plain area without a table.
void TestGui::accessibleGrid()
{
    QFETCH(int, pitch);
    QFETCH(int, size);
    QFETCH(int, columns);
    QFETCH(int, rows);
    QFETCH(bool, throws);
    TProbeForm form;
    form.AccessibleGrid = {"grid", pitch, size};
    form.OnCellName = [throws](TObject*, int col, int row) -> std::string {
        if (throws)
            throw std::runtime_error("no name");
        return std::to_string(col) + "," + std::to_string(row);
    };
    form.OnCellDescription = [throws](TObject*, int col, int row) -> std::string {
        if (throws)
            throw std::runtime_error("no description");
        return "about " + std::to_string(col) + "," + std::to_string(row);
    };
    form.Show();
    // The focus checks below need an active window, since a widget in an inactive one does not
    // have the focus.
    form.Handle()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.Handle()));
    QWidget* client = form.Handle()->findChild<QWidget*>(QStringLiteral("ClientArea"));
    QAccessibleInterface* area = QAccessible::queryAccessibleInterface(client);
    if (pitch == 0) {
        QCOMPARE(area->role(), QAccessible::Client);
        QVERIFY(!area->tableInterface());
        return;
    }
    QCOMPARE(area->role(), QAccessible::Table);
    QCOMPARE(area->text(QAccessible::Name), QString("grid"));
    QCOMPARE(area->tableInterface()->columnCount(), columns);
    QCOMPARE(area->tableInterface()->rowCount(), rows);
    QCOMPARE(area->childCount(), columns * rows);

    // The last cell: named by its column and row, on its square, pressed at its centre.
    const int col = columns - 1, row = rows - 1;
    // cellAt takes the row first, while the form's handlers and SetFocusedCell take the column
    // first.
    QAccessibleInterface* cell = area->tableInterface()->cellAt(row, col);
    // A handler that throws must leave the text empty.
    QCOMPARE(cell->text(QAccessible::Name), throws ? QString() : QStringLiteral("%1,%2").arg(col).arg(row));
    QCOMPARE(cell->text(QAccessible::Description), throws ? QString() : QStringLiteral("about %1,%2").arg(col).arg(row));
    // The focused cell is the one set; the table round it can take the focus, but does not
    // say it has it. A cell off the grid leaves none focused.
    QVERIFY(area->state().focusable && !area->state().focused);
    QVERIFY(!cell->state().focused);
    form.SetFocusedCell(col, row);
    QVERIFY(cell->state().focusable && cell->state().focused);
    QVERIFY(!area->tableInterface()->cellAt(0, 0)->state().focused);
    // Columns count from 0, so this is one past the last.
    form.SetFocusedCell(columns, 0);
    for (int i = 0; i < area->childCount(); ++i)
        QVERIFY(!area->child(i)->state().focused);
    form.SetFocusedCell(col, row);
    // The cell set as focused counts as such only while the client area has the keyboard focus.
    client->clearFocus();
    QVERIFY(!cell->state().focused);
    // In screen coordinates, placed by the pitch but as large as the size: with 50 and 49, the
    // last cell starts at 150,50 in the client area and is 49 square.
    QCOMPARE(cell->rect(), QRect(client->mapToGlobal(QPoint(col * pitch, row * pitch)), QSize(size, size)));
    // The press is put off until events are handled, so a slow or modal mouse handler does not
    // hold up whoever asked for it. Presses is therefore still 0 on the next line.
    cell->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(form.Presses, 0);
    QApplication::processEvents();
    QCOMPARE(form.Presses, 1);
    // With a pitch of 30 the last cell is column 5, row 2, and the press lands at 165,75.
    QCOMPARE(form.LastPress, std::make_pair(col * pitch + pitch / 2, row * pitch + pitch / 2));
    QCOMPARE(form.LastButton, mbLeft);
    QCOMPARE(form.LastShift, TShiftState(ssLeft));
    // Nothing of a failing name reaches the screen as a box.
    QVERIFY(!QApplication::activeModalWidget());
}

// Creates the application object that windows and widgets need before the first test runs.
QTEST_MAIN(TestGui)
#include "tst_gui.moc"
