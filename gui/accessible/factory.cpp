// The factory that makes the accessible interfaces of the form's window, menu bar and client grid on demand.
#include "gui/accessible/accessible_p.h"

#include "gui/formwindow_p.h"
#include "gui/menubar_p.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QtGlobal>

namespace {

// Asked for the object's class and each base in turn; answers for the object itself.
QAccessibleInterface* Factory(const QString&, QObject* object)
{
    if (auto* window = qobject_cast<TFormWindow*>(object))
        return new QAccessibleWidget(window, QAccessible::Window);
    if (auto* bar = qobject_cast<TMenuBarWidget*>(object))
        return NewAccessibleMenuBar(bar);
    if (auto* popup = qobject_cast<TPopupMenu*>(object))
        return NewAccessiblePopup(popup);
    if (auto* client = qobject_cast<TClientWidget*>(object); client && client->Grid().Pitch > 0)
        return NewAccessibleGrid(client);
    return nullptr;
}

}  // namespace

void InstallAccessibleFactory()
{
    // Qt keeps one entry per factory, however often it is installed.
    QAccessible::installFactory(Factory);
    GuardAccessibilityBus();
}

// Qt sends announcements to AT-SPI from 6.8 on; before, there is no such event.
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
bool CanAnnounce()
{
    return true;
}

void AnnounceText(QObject* source, const QString& text)
{
    if (!QAccessible::isActive() || text.isEmpty())
        return;
    // Sent from the focused object within source, if any: a screen reader drops an announcement
    // that follows another too closely (in fast play), unless it comes from the focused object.
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(source);
    if (!iface)
        return;
    if (QAccessibleInterface* focused = iface->focusChild())
        iface = focused;
    QAccessibleAnnouncementEvent event(iface, text);
    QAccessible::updateAccessibility(&event);
}
#else
bool CanAnnounce()
{
    return false;
}

void AnnounceText(QObject*, const QString&) {}
#endif
