// What the accessible interfaces of the class library share: who may press, how news goes out, who frees what.
#pragma once

#include <QAccessible>
#include <QMetaObject>
#include <QPointer>

#include <vector>

class QWidget;

// A modal box elsewhere keeps presses from this window, as it keeps the mouse's. A closed
// submenu's items still run their commands, as Qt's own do.
bool Blocked(const QWidget* widget);

void Announce(QAccessibleInterface* iface, QAccessible::Event type);

// Runs press on target once the call from the bus has returned, so that a modal box it opens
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
