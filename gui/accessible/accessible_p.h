// What assistive technology reads of a form: its window, the menu bar's items and the client area's cells.
#pragma once

#include <QAccessible>
#include <QMetaObject>
#include <QPointer>

#include <vector>

class QObject;
class QString;
class QWidget;
class TClientWidget;
class TMenuBarWidget;
class TPopupMenu;

// For the rest of the library.

// Makes the form's widgets known to Qt's accessibility; the interfaces themselves are made
// only when assistive technology asks for them. Calling it again changes nothing.
void InstallAccessibleFactory();

// Whether this build can send assistive technology an announcement: Qt's are from 6.8 on.
bool CanAnnounce();
// Sends text as an announcement from source, an object with an accessible interface, while
// assistive technology listens; without announcements, nothing.
void AnnounceText(QObject* source, const QString& text);

// Within this folder: the interfaces the factory makes.

// A table over the client's cell grid, which must have cells.
QAccessibleInterface* NewAccessibleGrid(TClientWidget* client);
QAccessibleInterface* NewAccessibleMenuBar(TMenuBarWidget* bar);
QAccessibleInterface* NewAccessiblePopup(TPopupMenu* menu);

// Checks incoming D-Bus calls before Qt's AT-SPI adaptor, from the moment Qt opens the
// accessibility bus, so that no call reads past its arguments there. Idempotent.
void GuardAccessibilityBus();
// Sends AT-SPI's description-changed event for iface, with the new description; false where
// there is no accessibility bus.
bool SendDescriptionChanged(QAccessibleInterface* iface);

// What the interfaces share: who may press, how announcements go out, who frees what.

// A modal dialog elsewhere blocks presses on this window, as it blocks the mouse. A closed
// submenu's items still run their commands, as Qt's own do.
bool Blocked(const QWidget* widget);

void Announce(QAccessibleInterface* iface, QAccessible::Event type);

// Runs press on target once the D-Bus call has returned, so that a modal dialog it opens
// does not hold the caller; not if target has gone or is blocked by then.
template <typename Widget, typename Press>
void PressLater(Widget* target, Press press)
{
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
    TOwnedInterfaces() = default;
    TOwnedInterfaces(const TOwnedInterfaces&) = delete;
    TOwnedInterfaces& operator=(const TOwnedInterfaces&) = delete;
    ~TOwnedInterfaces() { Clear(); }
    void Add(QAccessibleInterface* iface) { FIds.push_back(QAccessible::registerAccessibleInterface(iface)); }
    void Remove(QAccessibleInterface* iface)
    {
        const QAccessible::Id id = QAccessible::uniqueId(iface);
        if (std::erase(FIds, id))
            QAccessible::deleteAccessibleInterface(id);
    }
    void Clear()
    {
        for (QAccessible::Id id : FIds)
            QAccessible::deleteAccessibleInterface(id);
        FIds.clear();
    }

private:
    std::vector<QAccessible::Id> FIds;
};
