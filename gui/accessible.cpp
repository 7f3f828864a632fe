// Accessible interfaces of the form's window, menu bar and client grid, made on demand by one factory.
#include "gui/accessible_p.h"

#include "gui/forms.h"
#include "gui/forms_p.h"
#include "gui/menubar_p.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QPointer>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// "&Игра" is read "Игра"; "&&" stands for one ampersand.
QString WithoutMnemonic(const QString& text)
{
    QString plain;
    plain.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // The increment steps over the ampersand, and the character after it is then copied
        // whatever it is, so "A&&B" gives "A&B". A lone ampersand at the end has nothing after it
        // and is dropped.
        if (text[i] == u'&' && ++i == text.size())
            break;
        plain += text[i];
    }
    return plain;
}

// A modal box elsewhere keeps presses from this window, as it keeps the mouse's. A closed
// submenu's items still run their commands, as Qt's own do.
bool Blocked(const QWidget* widget)
{
    // A widget inside the modal box passes this test, because the box is its own window. The last
    // line refuses what is hidden or disabled, but lets a QMenu through, since a menu is normally
    // hidden when its item is pressed from the bus.
    const QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal != widget->window())
        return true;
    return !qobject_cast<const QMenu*>(widget) && (!widget->isVisible() || !widget->isEnabled());
}

void Announce(QAccessibleInterface* iface, QAccessible::Event type)
{
    // The interface must not be null. For a menu item or a cell, which have no object, the event
    // carries the id from the cache instead.
    QAccessibleEvent event(iface, type);
    QAccessible::updateAccessibility(&event);
}

// Runs press on target once the call from the bus has returned, so that a modal box it opens
// does not hold the caller; not if target has gone or is blocked by then.
template <typename Widget, typename Press>
void PressLater(Widget* target, Press press)
{
    // The guard turns null when the target is destroyed. Blocked is asked inside the queued call
    // and not here, because a modal box may open or the widget may be hidden between the request
    // and the press.
    QPointer<Widget> guard = target;
    QMetaObject::invokeMethod(
        target,
        [guard, press] {
            if (guard && !Blocked(guard))
                press(guard.data());
        },
        Qt::QueuedConnection);
}

// Interfaces without an object of their own live in the cache under an id; their owner
// removes them when it goes, so that none outlives what it describes.
class TOwnedInterfaces {
public:
    ~TOwnedInterfaces() { Clear(); }
    // Registering hands the interface to Qt's cache, which owns it from then on; it must be
    // removed through its id and not with delete.
    void Add(QAccessibleInterface* iface) { FIds.push_back(QAccessible::registerAccessibleInterface(iface)); }
    void Clear()
    {
        // This deletes the interface itself, not just the id, so an owner that also keeps bare
        // pointers to it has to drop them in the same step.
        for (QAccessible::Id id : FIds)
            QAccessible::deleteAccessibleInterface(id);
        FIds.clear();
    }

private:
    std::vector<QAccessible::Id> FIds;
};

// ---- menus --------------------------------------------------------------------

// An item of the menu bar or of a submenu; owner is the widget that shows it.
class TAccessibleMenuItem : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    // FName is filled by Name(), which reads FAction, so FAction has to stay declared before
    // FName.
    TAccessibleMenuItem(QWidget* owner, QAction* action) : FOwner(owner), FAction(action), FName(Name()) {}

    QAction* Action() const { return FAction; }
    // True when the caption read now differs from the one read before.
    bool NameChanged()
    {
        const QString name = Name();
        if (name == FName)
            return false;
        // The new caption is remembered, so the same change is reported once. Qt also sends
        // ActionChanged for other properties, such as the enabled state, and those end at the
        // comparison above.
        FName = name;
        return true;
    }

    bool isValid() const override { return FOwner && FAction; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return FOwner ? FOwner->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(FOwner); }
    // An item that opens a submenu has that menu as its single child, whether or not the menu is
    // on the screen; other items have none.
    int childCount() const override { return FAction && FAction->menu() ? 1 : 0; }
    QAccessibleInterface* child(int index) const override
    {
        return index == 0 && childCount() ? QAccessible::queryAccessibleInterface(FAction->menu()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return child && childCount() && child->object() == FAction->menu() ? 0 : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        QAccessibleInterface* menu = child(0);
        return menu && menu->rect().contains(x, y) ? menu : nullptr;
    }
    QString text(QAccessible::Text t) const override { return t == QAccessible::Name ? Name() : QString(); }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        // The owner gives the place of the item in its own coordinates, by position in the action
        // list for the bar and by action for a menu. The result is in screen coordinates, as Qt's
        // accessibility expects.
        if (!isValid())
            return {};
        QRect local;
        if (auto* bar = qobject_cast<TMenuBarWidget*>(FOwner)) {
            const std::vector<QRect> rects = bar->ItemRects();
            const qsizetype index = bar->actions().indexOf(FAction);
            // The list of rectangles may be shorter than the list of actions, and the index is -1
            // for an action no longer in the bar; in both cases the rectangle stays null.
            if (index >= 0 && index < static_cast<qsizetype>(rects.size()))
                local = rects[index];
        } else if (auto* menu = qobject_cast<QMenu*>(FOwner)) {
            local = menu->actionGeometry(FAction);
        }
        // A null rectangle is returned as it is: moved to the owner's corner it would look like a
        // real place on the screen.
        return local.isNull() ? local : local.translated(FOwner->mapToGlobal(QPoint(0, 0)));
    }
    QAccessible::Role role() const override
    {
        return FAction && FAction->isSeparator() ? QAccessible::Separator : QAccessible::MenuItem;
    }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!isValid())
            return state;
        state.invisible = !FOwner->isVisible() || !FAction->isVisible();
        state.disabled = !FAction->isEnabled();
        // Focus is reported for the active item of a submenu; items of the bar are not marked as
        // focused.
        if (auto* menu = qobject_cast<QMenu*>(FOwner))
            state.focused = menu->activeAction() == FAction;
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // The result is an untyped pointer, so the cast to the exact base matters: with several
        // bases the action part lies at another address than the object itself.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    QStringList actionNames() const override
    {
        if (!FAction || FAction->isSeparator())
            return {};
        // An item offers one action, and its kind depends on the submenu. doAction refuses other
        // names, and a separator offers none.
        return {FAction->menu() ? showMenuAction() : pressAction()};
    }
    void doAction(const QString& name) override
    {
        if (!isValid() || !actionNames().contains(name))
            return;
        // The queued call takes a copy of the guarded action and not this item, because
        // ActionsChanged may delete the item before the call runs.
        PressLater(FOwner.data(), [action = FAction](QWidget* owner) {
            if (action)
                Click(owner, action);
        });
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    // What a left click on the item does where it is shown.
    static void Click(QWidget* owner, QAction* action)
    {
        if (auto* bar = qobject_cast<TMenuBarWidget*>(owner)) {
            // The position is looked up when the press runs, so actions added or removed since the
            // request do not shift it to a neighbour.
            bar->Click(static_cast<int>(bar->actions().indexOf(action)));
        } else if (auto* menu = qobject_cast<QMenu*>(owner)) {
            if (action->menu()) {
                // An item with a submenu is made the active one of its menu; there is no command
                // to trigger.
                menu->setActiveAction(action);
            } else if (action->isEnabled()) {
                // The menu is closed first, as after a real click, so it is not left open while
                // the command runs, which may show a modal box. A disabled item does nothing and
                // leaves the menu alone.
                menu->hide();
                action->trigger();
            }
        }
    }

    QString Name() const { return FAction ? WithoutMnemonic(FAction->text()) : QString(); }

    // Both are guarded pointers, since the widget or the action may be destroyed while a client of
    // the bus still holds this item; isValid then turns false.
    QPointer<QWidget> FOwner;
    QPointer<QAction> FAction;
    QString FName;
};

class TAccessibleMenu;

// Sees the actions of a menu change, come and go.
class TMenuWatch : public QObject {
public:
    explicit TMenuWatch(TAccessibleMenu& iface) : FInterface(iface) {}
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A plain reference is enough: the interface owns its watch, so the watch cannot outlive it.
    TAccessibleMenu& FInterface;
};

// The menu bar, or a submenu: one item per action, in order.
class TAccessibleMenu : public QAccessibleWidget {
public:
    TAccessibleMenu(QWidget* widget, QAccessible::Role role)
        : QAccessibleWidget(widget, role), FWatch(std::make_unique<TMenuWatch>(*this))
    {
        widget->installEventFilter(FWatch.get());
    }

    // Separators and hidden actions are counted too, so that child numbers agree with positions in
    // the action list.
    int childCount() const override { return static_cast<int>(widget()->actions().size()); }
    QAccessibleInterface* child(int index) const override
    {
        const QList<QAction*> actions = widget()->actions();
        return index >= 0 && index < actions.size() ? Item(actions[index]) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        // FItems is in the order the items were first asked for, so it only serves to recognise
        // the pointer; the index comes from the action list. If the third action was asked for
        // first, it is FItems[0] but child 2.
        for (TAccessibleMenuItem* item : FItems)
            if (item == child)
                return static_cast<int>(widget()->actions().indexOf(item->Action()));
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        // Asking for the children makes the items that do not exist yet. An item without a place
        // has a null rectangle, which contains no point, and is passed over.
        for (int i = 0; i < childCount(); ++i)
            if (QAccessibleInterface* item = child(i); item->rect().contains(x, y))
                return item;
        return nullptr;
    }

    void ActionChanged(QAction* action)
    {
        // Only items already made are looked at. One that was never asked for has no reader to
        // tell, and takes the current caption when it is made.
        for (TAccessibleMenuItem* item : FItems)
            if (item->Action() == action && item->NameChanged())
                Announce(item, QAccessible::NameChanged);
    }
    void ActionsChanged()
    {
        // The items are made again when next asked for.
        FItems.clear();
        // The items are deleted here. FItems holds bare pointers to them, so the two must be
        // emptied together, or Item would hand out a deleted one.
        FOwned.Clear();
        Announce(this, QAccessible::ObjectReorder);
    }

protected:
    ~TAccessibleMenu() override = default;

    TAccessibleMenuItem* Item(QAction* action) const
    {
        // The same action gets the same item until the action list changes. Callers rely on this
        // when they compare interfaces by pointer, as indexOfChild does.
        for (TAccessibleMenuItem* item : FItems)
            if (item->Action() == action)
                return item;
        auto* item = new TAccessibleMenuItem(widget(), action);
        FItems.push_back(item);
        FOwned.Add(item);
        return item;
    }

private:
    // Mutable, because the const queries of the interface make items on demand.
    mutable std::vector<TAccessibleMenuItem*> FItems;
    mutable TOwnedInterfaces FOwned;
    // Last, so that it goes first; a widget forgets a filter that is gone.
    std::unique_ptr<TMenuWatch> FWatch;
};

bool TMenuWatch::eventFilter(QObject*, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ActionChanged:
        FInterface.ActionChanged(static_cast<QActionEvent*>(event)->action());
        break;
    case QEvent::ActionAdded:
    case QEvent::ActionRemoved:
        FInterface.ActionsChanged();
        break;
    default:
        break;
    }
    // The event is only watched; the widget must still receive it to lay out its actions anew.
    return false;
}

// A submenu belongs to the item that opens it, also on the bus.
class TAccessiblePopup : public TAccessibleMenu {
public:
    explicit TAccessiblePopup(QMenu* menu) : TAccessibleMenu(menu, QAccessible::PopupMenu) {}

    QString text(QAccessible::Text t) const override
    {
        const QString text = TAccessibleMenu::text(t);
        // A submenu without a name of its own is read by its window title.
        return text.isEmpty() && t == QAccessible::Name ? widget()->windowTitle() : text;
    }
    QAccessibleInterface* parent() const override
    {
        // The menu's own action is the one that stands in the bar or the parent menu. Finding the
        // item for it there makes parent() the reverse of TAccessibleMenuItem::child().
        QAction* opener = static_cast<QMenu*>(widget())->menuAction();
        for (QObject* shown : opener ? opener->associatedObjects() : QList<QObject*>()) {
            if (!qobject_cast<TMenuBarWidget*>(shown) && !qobject_cast<QMenu*>(shown))
                continue;
            QAccessibleInterface* owner = QAccessible::queryAccessibleInterface(shown);
            // The owner may be a menu with Qt's own interface, whose children are of another
            // class, hence the dynamic_cast. When no item is found, the ordinary widget parent is
            // used.
            for (int i = 0; owner && i < owner->childCount(); ++i)
                if (auto* item = dynamic_cast<TAccessibleMenuItem*>(owner->child(i)); item && item->Action() == opener)
                    return item;
        }
        return TAccessibleMenu::parent();
    }

protected:
    ~TAccessiblePopup() override = default;
};

// ---- client grid ---------------------------------------------------------------

class TAccessibleGrid;

// A cell stores nothing but its index, counted row by row, and asks the grid for the rest. With
// four columns, index 6 is column 2 of row 1. The reference to the grid holds because the grid's
// FOwned removes the cells when the grid goes.
class TAccessibleCell : public QAccessibleInterface,
                        public QAccessibleTableCellInterface,
                        public QAccessibleActionInterface {
public:
    TAccessibleCell(TAccessibleGrid& grid, int index) : FGrid(grid), FIndex(index) {}

    bool isValid() const override;
    QObject* object() const override { return nullptr; }
    QWindow* window() const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::Cell; }
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TableCellInterface)
            return static_cast<QAccessibleTableCellInterface*>(this);
        if (type == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }

    bool isSelected() const override { return false; }
    QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override;
    int rowIndex() const override;
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override;

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override;
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    TAccessibleGrid& FGrid;
    int FIndex;
};

class TAccessibleGrid : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    // The names are read at once to give the first Refresh something to compare with. Reading them
    // needs only the widget, which the base class has already set.
    explicit TAccessibleGrid(TClientWidget* client)
        : QAccessibleWidget(client, QAccessible::Table), FNames(ReadNames()), FWatch(std::make_unique<QObject>())
    {
        // FWatch is the context of the connection, so destroying it disconnects the lambda, which
        // holds a bare this.
        QObject::connect(client, &TClientWidget::PictureChanged, FWatch.get(), [this](bool whole) { Refresh(whole); });
    }

    TClientWidget* Client() const { return static_cast<TClientWidget*>(widget()); }
    const TCellGrid& Grid() const { return Client()->Form().AccessibleGrid; }
    // Only whole cells count: a width of 199 with a pitch of 50 gives 3 columns. A pitch of zero
    // gives an empty grid instead of a division by zero.
    int Columns() const { return Grid().Pitch > 0 ? Client()->width() / Grid().Pitch : 0; }
    int Rows() const { return Grid().Pitch > 0 ? Client()->height() / Grid().Pitch : 0; }
    int Count() const { return Columns() * Rows(); }

    QString CellName(int index) const
    {
        TForm& form = Client()->Form();
        const int columns = Columns();
        // No handler or no columns means no name; the second test also keeps the division below
        // from a zero divisor.
        if (!form.OnCellName || columns == 0)
            return {};
        try {
            return QString::fromStdString(form.OnCellName(&form, index % columns, index / columns));
        } catch (...) {
            // Read from the bus, where an error box has no place; the cell stays unnamed.
            return {};
        }
    }

    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name ? QString::fromStdString(Grid().Name) : QAccessibleWidget::text(t);
    }
    int childCount() const override { return Count(); }
    QAccessibleInterface* child(int index) const override { return index >= 0 && index < Count() ? Cell(index) : nullptr; }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        // Slots of cells not yet made are null and are skipped, so a null child gives -1.
        for (std::size_t i = 0; i < FCells.size(); ++i)
            if (FCells[i] && FCells[i] == child)
                return static_cast<int>(i);
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        const QPoint local = Client()->mapFromGlobal(QPoint(x, y));
        const int pitch = Grid().Pitch;
        // Negative positions must be refused before dividing, because division rounds towards
        // zero: -10 / 50 is 0 and would pass for the first column.
        if (pitch <= 0 || local.x() < 0 || local.y() < 0)
            return nullptr;
        const int col = local.x() / pitch;
        const int row = local.y() / pitch;
        // A strip at the right or bottom narrower than a cell belongs to no cell.
        return col < Columns() && row < Rows() ? Cell(row * Columns() + col) : nullptr;
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TableInterface)
            return static_cast<QAccessibleTableInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override
    {
        return row >= 0 && row < Rows() && column >= 0 && column < Columns() ? Cell(row * Columns() + column) : nullptr;
    }
    int selectedCellCount() const override { return 0; }
    QList<QAccessibleInterface*> selectedCells() const override { return {}; }
    QString columnDescription(int) const override { return {}; }
    QString rowDescription(int) const override { return {}; }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return 0; }
    int columnCount() const override { return Columns(); }
    int rowCount() const override { return Rows(); }
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override { return {}; }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int) const override { return false; }
    bool selectRow(int) override { return false; }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent*) override {}

protected:
    ~TAccessibleGrid() override = default;

private:
    std::vector<QString> ReadNames() const
    {
        std::vector<QString> names;
        for (int i = 0, count = Count(); i < count; ++i)
            names.push_back(CellName(i));
        return names;
    }

    // One or two cells changing is news of those cells; more, or a fresh picture, is a new
    // grid, and every cell is announced again.
    void Refresh(bool whole)
    {
        const std::vector<QString> names = ReadNames();
        // With another number of cells the old indices may stand for other places, so the cells
        // are dropped and made again when asked for. FCells goes together with FOwned, as it holds
        // bare pointers to what FOwned deletes.
        if (names.size() != FNames.size()) {
            FCells.clear();
            FOwned.Clear();
            whole = true;
        }
        std::vector<int> changed;
        for (std::size_t i = 0; i < names.size() && i < FNames.size(); ++i)
            if (names[i] != FNames[i])
                changed.push_back(static_cast<int>(i));
        // Kept even when nothing is announced one by one, so the next change is measured from this
        // picture.
        FNames = names;
        // When two neighbours swap names, as with indices 14 and 15, changed holds two entries and
        // just those cells are announced. A third entry makes it a new grid.
        whole = whole || changed.size() > 2;
        if (!whole && changed.empty())
            return;
        // Only cells that have been made can be announced. After a change of size there are none
        // left, and the reset below is the whole news.
        for (std::size_t i = 0; i < FCells.size(); ++i)
            if (FCells[i] && (whole || std::find(changed.begin(), changed.end(), int(i)) != changed.end()))
                Announce(FCells[i], QAccessible::NameChanged);
        if (whole) {
            QAccessibleTableModelChangeEvent reset(this, QAccessibleTableModelChangeEvent::ModelReset);
            QAccessible::updateAccessibility(&reset);
        }
    }

    TAccessibleCell* Cell(int index) const
    {
        // The list grows up to the index asked for, with null in the gaps. Callers have checked
        // that the index lies within the grid.
        if (static_cast<int>(FCells.size()) <= index)
            FCells.resize(index + 1, nullptr);
        if (!FCells[index]) {
            // The cell needs a grid that is not const, since parent() and table() return it as a
            // plain interface pointer.
            FCells[index] = new TAccessibleCell(*const_cast<TAccessibleGrid*>(this), index);
            FOwned.Add(FCells[index]);
        }
        return FCells[index];
    }

    std::vector<QString> FNames;
    mutable std::vector<TAccessibleCell*> FCells;
    // Destroyed after FWatch and before FCells, so the cells are removed once the grid has stopped
    // listening.
    mutable TOwnedInterfaces FOwned;
    // Last, so that it goes first: no picture change reaches a grid being taken apart.
    std::unique_ptr<QObject> FWatch;
};

bool TAccessibleCell::isValid() const
{
    // The grid is tested first, because Count reads the client widget, which may be gone. The
    // index can also fall outside when the grid has become smaller.
    return FGrid.isValid() && FIndex < FGrid.Count();
}

QWindow* TAccessibleCell::window() const
{
    return FGrid.window();
}

QAccessibleInterface* TAccessibleCell::parent() const
{
    return &FGrid;
}

QAccessibleInterface* TAccessibleCell::table() const
{
    return &FGrid;
}

int TAccessibleCell::columnIndex() const
{
    const int columns = FGrid.Columns();
    // Without columns there is nothing to divide by; isValid is false then, and 0 is just a
    // harmless number to return.
    return columns ? FIndex % columns : 0;
}

int TAccessibleCell::rowIndex() const
{
    const int columns = FGrid.Columns();
    return columns ? FIndex / columns : 0;
}

QString TAccessibleCell::text(QAccessible::Text t) const
{
    // The form is asked afresh, not FNames, so the answer fits the present state even before
    // Refresh has run.
    return t == QAccessible::Name && isValid() ? FGrid.CellName(FIndex) : QString();
}

QRect TAccessibleCell::rect() const
{
    if (!isValid())
        return {};
    const TCellGrid& grid = FGrid.Grid();
    // Cells start one pitch apart but are only Size wide, so a gap between them belongs to
    // neither. With four columns, a pitch of 50 and a size of 49, cell 6 starts at (100, 50) in
    // the client and measures 49 x 49.
    const QPoint origin(columnIndex() * grid.Pitch, rowIndex() * grid.Pitch);
    return {FGrid.Client()->mapToGlobal(origin), QSize(grid.Size, grid.Size)};
}

QAccessible::State TAccessibleCell::state() const
{
    QAccessible::State state;
    state.invisible = !isValid() || !FGrid.Client()->isVisible();
    return state;
}

void TAccessibleCell::doAction(const QString& name)
{
    if (name != pressAction() || !isValid())
        return;
    const int pitch = FGrid.Grid().Pitch;
    // The press goes to the middle of the cell in client coordinates: with four columns and a
    // pitch of 50, cell 6 is pressed at (125, 75). It is worked out now, since the cell may be
    // deleted before the queued press runs.
    const QPoint centre(columnIndex() * pitch + pitch / 2, rowIndex() * pitch + pitch / 2);
    PressLater(FGrid.Client(), [centre](TClientWidget* client) { client->Press(centre); });
}

// ---- factory ------------------------------------------------------------------

QAccessibleInterface* Factory(const QString& key, QObject* object)
{
    // Qt passes the class name of the object, then those of its base classes until a factory
    // answers. A matching key is what makes the static_casts here valid, and null leaves the
    // object to Qt's own interfaces.
    if (key == QLatin1String("TFormWindow"))
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
    if (key == QLatin1String("TMenuBarWidget"))
        return new TAccessibleMenu(static_cast<QWidget*>(object), QAccessible::MenuBar);
    if (key == QLatin1String("TPopupMenu"))
        return new TAccessiblePopup(static_cast<QMenu*>(object));
    if (key == QLatin1String("TClientWidget")) {
        auto* client = static_cast<TClientWidget*>(object);
        // A client without a pitch has no cells and is left to Qt as a plain widget. Qt keeps the
        // first interface made for an object, so the pitch has to be set before the client is
        // first asked about.
        if (client->Form().AccessibleGrid.Pitch > 0)
            return new TAccessibleGrid(client);
    }
    return nullptr;
}

}  // namespace

// Has to run before the widgets are first asked about, because an interface that Qt has already
// made for one of them stays in its cache.
void InstallAccessibleFactory()
{
    // Qt keeps one entry per factory, however often it is installed.
    QAccessible::installFactory(Factory);
}
