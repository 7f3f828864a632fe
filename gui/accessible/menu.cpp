// The menu bar and its submenus as assistive technology reads them: one item per action.
#include "gui/accessible/accessible_p.h"

#include "gui/menubar_p.h"

#include <QAccessibleWidget>
#include <QAction>
#include <QEvent>
#include <QMenu>
#include <QPointer>

#include <memory>
#include <vector>

namespace {

// "&Игра" is read "Игра"; "&&" stands for one ampersand.
QString WithoutMnemonic(const QString& text)
{
    QString plain;
    plain.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // The second increment steps past the ampersand, so the character after it is copied
        // without being tested: "A&&B" gives "A&B", and "E&xit" gives "Exit". An ampersand at the
        // very end has nothing after it and is dropped.
        if (text[i] == u'&' && ++i == text.size())
            break;
        plain += text[i];
    }
    return plain;
}

// An item of the menu bar or of a submenu; owner is the widget that shows it.
class TAccessibleMenuItem : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    // Name() reads FAction, so FAction has to stay declared before FName, because members are
    // initialised in the order of their declaration.
    TAccessibleMenuItem(QWidget* owner, QAction* action) : FOwner(owner), FAction(action), FName(Name()) {}

    QAction* Action() const { return FAction; }
    // True when the caption read now differs from the one read before.
    bool NameChanged()
    {
        // The new caption is stored as it is compared, so a second call without a further change
        // returns false.
        const QString name = Name();
        if (name == FName)
            return false;
        FName = name;
        return true;
    }

    // Both pointers turn null when Qt deletes the widget or the action, so an item that outlives
    // either one becomes invalid instead of dangling.
    bool isValid() const override { return FOwner && FAction; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return FOwner ? FOwner->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(FOwner); }
    // An item that opens a submenu has that submenu as its only child; other items have none.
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
        if (!isValid())
            return {};
        // Stays null when the owner has no place for the action, and is then returned without
        // being moved to screen coordinates. Otherwise an item at (40, 0) in a bar whose corner is
        // at (100, 200) on screen is reported at (140, 200).
        QRect local;
        if (auto* bar = qobject_cast<TMenuBarWidget*>(FOwner)) {
            const std::vector<QRect> rects = bar->ItemRects();
            // The rectangles are matched to the actions by position, so ItemRects() has to keep
            // the order of actions().
            const qsizetype index = bar->actions().indexOf(FAction);
            if (index >= 0 && index < static_cast<qsizetype>(rects.size()))
                local = rects[index];
        } else if (auto* menu = qobject_cast<QMenu*>(FOwner)) {
            local = menu->actionGeometry(FAction);
        }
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
        if (auto* menu = qobject_cast<QMenu*>(FOwner))
            state.focused = menu->activeAction() == FAction;
        else if (auto* bar = qobject_cast<TMenuBarWidget*>(FOwner))
            state.focused = bar->KeyboardItem() == FAction;
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    QStringList actionNames() const override
    {
        // A separator offers no action, which also makes doAction() ignore it, as that accepts
        // only names listed here.
        if (!FAction || FAction->isSeparator())
            return {};
        return {FAction->menu() ? showMenuAction() : pressAction()};
    }
    void doAction(const QString& name) override
    {
        if (!isValid() || !actionNames().contains(name))
            return;
        // The function holds its own guarded pointer to the action and nothing of this item, which
        // ActionsChanged() may have dropped by the time it runs. If the action has been deleted,
        // nothing happens.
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
            bar->Click(static_cast<int>(bar->actions().indexOf(action)));
        } else if (auto* menu = qobject_cast<QMenu*>(owner)) {
            // An item with a submenu is made the active one and its menu stays open; only an item
            // without a submenu is triggered.
            if (action->menu()) {
                menu->setActiveAction(action);
            } else if (action->isEnabled()) {
                // The menu is hidden first because trigger() runs the connected slots before it
                // returns, and they would otherwise run with the popup still open.
                menu->hide();
                action->trigger();
            }
        }
    }

    QString Name() const { return FAction ? WithoutMnemonic(FAction->text()) : QString(); }

    QPointer<QWidget> FOwner;
    QPointer<QAction> FAction;
    // The caption as last compared by NameChanged(). It serves only to detect a change, since
    // text() reads the action afresh.
    QString FName;
};

class TAccessibleMenu;

// Sees the actions of a menu change, come and go.
class TMenuWatch : public QObject {
public:
    explicit TMenuWatch(TAccessibleMenu& iface) : FInterface(iface) {}
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TAccessibleMenu& FInterface;
};

// The menu bar, or a submenu: one item per action, in order.
class TAccessibleMenu : public QAccessibleWidget {
public:
    TAccessibleMenu(QWidget* widget, QAccessible::Role role)
        : QAccessibleWidget(widget, role), FWatch(std::make_unique<TMenuWatch>(*this))
    {
        // Qt sends a widget an event when one of its actions is added, removed or changed, and the
        // filter sees it before the widget does.
        widget->installEventFilter(FWatch.get());
    }

    // Separators and hidden actions count too, so that a child's index equals its position in
    // actions().
    int childCount() const override { return static_cast<int>(widget()->actions().size()); }
    QAccessible::State state() const override
    {
        // The item under keyboard navigation is the focused one, not the menu round it.
        QAccessible::State state = QAccessibleWidget::state();
        state.focused = false;
        return state;
    }
    QAccessibleInterface* child(int index) const override
    {
        const QList<QAction*> actions = widget()->actions();
        return index >= 0 && index < actions.size() ? Item(actions[index]) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        // Items are stored in the order they were first asked for, so the index comes from
        // actions() and not from the place in FItems.
        for (TAccessibleMenuItem* item : FItems)
            if (item == child)
                return static_cast<int>(widget()->actions().indexOf(item->Action()));
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        for (int i = 0; i < childCount(); ++i)
            if (QAccessibleInterface* item = child(i); item->rect().contains(x, y))
                return item;
        return nullptr;
    }

    void ActionChanged(QAction* action)
    {
        // An action also reports changes other than its caption, such as being disabled;
        // NameChanged() filters those out. Items not yet made need no event.
        for (TAccessibleMenuItem* item : FItems)
            if (item->Action() == action && item->NameChanged())
                Announce(item, QAccessible::NameChanged);
    }
    void ActionsChanged()
    {
        // The items are made again when next asked for.
        FItems.clear();
        // FItems holds plain pointers to the items kept here, so the two are emptied together, and
        // before the event, so that a client that reacts to it gets new items.
        FOwned.Clear();
        Announce(this, QAccessible::ObjectReorder);
    }

protected:
    ~TAccessibleMenu() override = default;

    // Looks an item up by its action and makes it on first request, so repeated calls return the
    // same object until the set of actions changes.
    TAccessibleMenuItem* Item(QAction* action) const
    {
        for (TAccessibleMenuItem* item : FItems)
            if (item->Action() == action)
                return item;
        auto* item = new TAccessibleMenuItem(widget(), action);
        FItems.push_back(item);
        FOwned.Add(item);
        return item;
    }

private:
    mutable std::vector<TAccessibleMenuItem*> FItems;
    mutable TOwnedInterfaces FOwned;
    // Declared last, so destroyed first; a widget forgets a deleted event filter.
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
    // The event goes on to the widget, which needs it to lay out its own items again.
    return false;
}

// A submenu belongs to the item that opens it, also on the bus.
class TAccessiblePopup : public TAccessibleMenu {
public:
    explicit TAccessiblePopup(QMenu* menu) : TAccessibleMenu(menu, QAccessible::PopupMenu) {}

    QString text(QAccessible::Text t) const override
    {
        // A submenu without an accessible name of its own is read by its window title.
        const QString text = TAccessibleMenu::text(t);
        return text.isEmpty() && t == QAccessible::Name ? widget()->windowTitle() : text;
    }
    QAccessibleInterface* parent() const override
    {
        // Finds the item through the action that opens this menu: of the widgets showing that
        // action, only menu bars and menus are searched, child by child. For a submenu opened by
        // the second action of the bar, child(0) does not match and child(1) is returned, the same
        // object the bar gives its clients. If no item matches, the widget's usual parent is used.
        QAction* opener = static_cast<QMenu*>(widget())->menuAction();
        for (QObject* shown : opener ? opener->associatedObjects() : QList<QObject*>()) {
            if (!qobject_cast<TMenuBarWidget*>(shown) && !qobject_cast<QMenu*>(shown))
                continue;
            QAccessibleInterface* owner = QAccessible::queryAccessibleInterface(shown);
            for (int i = 0; owner && i < owner->childCount(); ++i)
                if (auto* item = dynamic_cast<TAccessibleMenuItem*>(owner->child(i)); item && item->Action() == opener)
                    return item;
        }
        return TAccessibleMenu::parent();
    }

protected:
    ~TAccessiblePopup() override = default;
};

}  // namespace

QAccessibleInterface* NewAccessibleMenuBar(TMenuBarWidget* bar)
{
    // The bar needs no class of its own, as its usual parent is the right one; only a submenu has
    // to look for the item that opens it.
    return new TAccessibleMenu(bar, QAccessible::MenuBar);
}

QAccessibleInterface* NewAccessiblePopup(TPopupMenu* menu)
{
    return new TAccessiblePopup(menu);
}
