// Press guard and announcements shared by the accessible interfaces.
#include "gui/accessible/accessible_p.h"

#include <QApplication>
#include <QMenu>
#include <QWidget>

bool Blocked(const QWidget* widget)
{
    const QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal != widget->window())
        return true;
    // A menu passes even when hidden or disabled; for other widgets a hidden or disabled parent
    // within the window blocks too.
    return !qobject_cast<const QMenu*>(widget) && (!widget->isVisible() || !widget->isEnabled());
}

void Announce(QAccessibleInterface* iface, QAccessible::Event type)
{
    // Can live on the stack, since updateAccessibility uses the event only during the call.
    QAccessibleEvent event(iface, type);
    QAccessible::updateAccessibility(&event);
}
