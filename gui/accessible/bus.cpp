// Checks D-Bus calls before Qt's AT-SPI adaptor: a call with too few or wrong arguments, or to an
// interface the object lacks, gets an error reply here; the adaptor would read past its arguments.
#include "gui/accessible/accessible_p.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QHash>
#include <QMetaObject>
#include <QPointer>
#include <QSet>
#include <QStringList>

namespace {

const QString BusName = QStringLiteral("a11y");
const QString AccessiblePath = QStringLiteral("/org/a11y/atspi/accessible");
const QString ControllerPath = QStringLiteral("/org/a11y/atspi/registry/deviceeventcontroller");
const QString RootPath = QStringLiteral("/org/a11y/atspi/accessible/root");
const QString Properties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString Prefix = QStringLiteral("org.a11y.atspi.");

// The arguments of each method Qt's adaptor answers, as AT-SPI defines them; the adaptor takes
// them by position without looking at how many came, or of what type.
const QHash<QString, QString>& Signatures()
{
    static const QHash<QString, QString> signatures = {
        {"Accessible.GetChildAtIndex", "i"},
        {"Accessible.GetChildren", ""},
        {"Accessible.GetIndexInParent", ""},
        {"Accessible.GetRelationSet", ""},
        {"Accessible.GetRole", ""},
        {"Accessible.GetRoleName", ""},
        {"Accessible.GetLocalizedRoleName", ""},
        {"Accessible.GetState", ""},
        {"Accessible.GetAttributes", ""},
        {"Accessible.GetApplication", ""},
        {"Accessible.GetInterfaces", ""},
        {"Application.GetLocale", "u"},
        {"Application.GetApplicationBusAddress", ""},
        {"Component.Contains", "iiu"},
        {"Component.GetAccessibleAtPoint", "iiu"},
        {"Component.GetExtents", "u"},
        {"Component.GetPosition", "u"},
        {"Component.GetSize", ""},
        {"Component.GetLayer", ""},
        {"Component.GetMDIZOrder", ""},
        {"Component.GrabFocus", ""},
        {"Component.GetAlpha", ""},
        {"Component.SetExtents", "iiiiu"},
        {"Component.SetPosition", "iiu"},
        {"Component.SetSize", "ii"},
        {"Component.ScrollTo", "u"},
        {"Component.ScrollToPoint", "uii"},
        {"Action.GetDescription", "i"},
        {"Action.GetName", "i"},
        {"Action.GetLocalizedName", "i"},
        {"Action.GetKeyBinding", "i"},
        {"Action.GetActions", ""},
        {"Action.DoAction", "i"},
        {"Text.GetStringAtOffset", "iu"},
        {"Text.GetText", "ii"},
        {"Text.SetCaretOffset", "i"},
        {"Text.GetTextBeforeOffset", "iu"},
        {"Text.GetTextAtOffset", "iu"},
        {"Text.GetTextAfterOffset", "iu"},
        {"Text.GetCharacterAtOffset", "i"},
        {"Text.GetAttributeValue", "is"},
        {"Text.GetAttributes", "i"},
        {"Text.GetDefaultAttributes", ""},
        {"Text.GetDefaultAttributeSet", ""},
        {"Text.GetCharacterExtents", "iu"},
        {"Text.GetOffsetAtPoint", "iiu"},
        {"Text.GetNSelections", ""},
        {"Text.GetSelection", "i"},
        {"Text.AddSelection", "ii"},
        {"Text.RemoveSelection", "i"},
        {"Text.SetSelection", "iii"},
        {"Text.GetRangeExtents", "iiu"},
        {"Text.GetBoundedRanges", "iiiiuuu"},
        {"Text.GetAttributeRun", "ib"},
        {"Text.ScrollSubstringTo", "iiu"},
        {"Text.ScrollSubstringToPoint", "iiuii"},
        {"EditableText.SetTextContents", "s"},
        {"EditableText.InsertText", "isi"},
        {"EditableText.CopyText", "ii"},
        {"EditableText.CutText", "ii"},
        {"EditableText.DeleteText", "ii"},
        {"EditableText.PasteText", "i"},
        {"Table.GetAccessibleAt", "ii"},
        {"Table.GetIndexAt", "ii"},
        {"Table.GetRowAtIndex", "i"},
        {"Table.GetColumnAtIndex", "i"},
        {"Table.GetRowDescription", "i"},
        {"Table.GetColumnDescription", "i"},
        {"Table.GetRowExtentAt", "ii"},
        {"Table.GetColumnExtentAt", "ii"},
        {"Table.GetRowHeader", "i"},
        {"Table.GetColumnHeader", "i"},
        {"Table.GetSelectedRows", ""},
        {"Table.GetSelectedColumns", ""},
        {"Table.IsRowSelected", "i"},
        {"Table.IsColumnSelected", "i"},
        {"Table.IsSelected", "ii"},
        {"Table.AddRowSelection", "i"},
        {"Table.AddColumnSelection", "i"},
        {"Table.RemoveRowSelection", "i"},
        {"Table.RemoveColumnSelection", "i"},
        {"Table.GetRowColumnExtentsAtIndex", "i"},
        {"TableCell.GetRowColumnSpan", ""},
        {"Selection.GetSelectedChild", "i"},
        {"Selection.SelectChild", "i"},
        {"Selection.DeselectSelectedChild", "i"},
        {"Selection.IsChildSelected", "i"},
        {"Selection.SelectAll", ""},
        {"Selection.ClearSelection", ""},
        {"Selection.DeselectChild", "i"},
    };
    return signatures;
}

// The properties of each interface. The adaptor answers Get by the method named "Get" and the
// property, so a name that is no property would reach a method with the wrong arguments.
const QHash<QString, QSet<QString>>& ReadableProperties()
{
    static const QHash<QString, QSet<QString>> properties = {
        {"Accessible", {"Name", "Description", "Parent", "ChildCount", "Locale", "AccessibleId", "HelpText"}},
        {"Application", {"ToolkitName", "Version", "AtspiVersion", "Id"}},
        {"Action", {"NActions"}},
        {"Text", {"CharacterCount", "CaretOffset"}},
        {"Value", {"MinimumValue", "MaximumValue", "MinimumIncrement", "CurrentValue", "Text"}},
        {"Table", {"NRows", "NColumns", "Caption", "Summary", "NSelectedRows", "NSelectedColumns"}},
        {"TableCell", {"ColumnSpan", "Position", "RowSpan", "Table"}},
        {"Selection", {"NSelectedChildren"}},
    };
    return properties;
}

QAccessibleInterface* InterfaceAt(const QString& path)
{
    if (path == RootPath)
        return QAccessible::queryAccessibleInterface(QCoreApplication::instance());
    const QStringList parts = path.split(u'/');
    if (parts.size() != 6)
        return nullptr;
    bool number = false;
    const QAccessible::Id id = parts.at(5).toUInt(&number);
    return number ? QAccessible::accessibleInterface(id) : nullptr;
}

// Whether the object offers the AT-SPI interface (the part of its name after the prefix), as the
// adaptor lists them for it; a call to any other would reach an interface it lacks.
bool Offers(QAccessibleInterface* iface, const QString& name)
{
    if (name == u"Accessible" || name == u"Component" || name == u"Application")
        return true;
    if (name == u"Action")
        return iface->actionInterface() || iface->valueInterface();
    if (name == u"Text")
        return iface->textInterface();
    if (name == u"EditableText")
        return iface->editableTextInterface() && iface->textInterface();
    if (name == u"Value")
        return iface->valueInterface();
    if (name == u"Table")
        return iface->tableInterface();
    if (name == u"TableCell")
        return iface->tableCellInterface();
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    if (name == u"Selection")
        return iface->selectionInterface();
#endif
    return false;
}

// Why the call may not go on to the adaptor; empty if it may.
QString Refusal(const QDBusMessage& message, QDBusError::ErrorType& type)
{
    const QString interface = message.interface();
    const QString signature = message.signature();
    QString target = interface;
    if (interface == Properties) {
        const QList<QVariant> args = message.arguments();
        type = QDBusError::InvalidArgs;
        if (message.member() == u"GetAll")
            return QStringLiteral("GetAll is not answered; ask for each property by Get");
        if (message.member() == u"Get" && signature != u"ss")
            return QStringLiteral("Get takes (ss), not (%1)").arg(signature);
        if (message.member() == u"Set" && signature != u"ssv")
            return QStringLiteral("Set takes (ssv), not (%1)").arg(signature);
        if (message.member() != u"Get" && message.member() != u"Set") {
            type = QDBusError::UnknownMethod;
            return QStringLiteral("no method %1").arg(message.member());
        }
        target = args.at(0).toString();
        const QString property = args.at(1).toString();
        const QString part = target.startsWith(Prefix) ? target.mid(Prefix.size()) : QString();
        const bool settable = (part == u"Application" && property == u"Id") ||
                              (part == u"Value" && property == u"CurrentValue");
        if (message.member() == u"Set" && !settable) {
            type = QDBusError::PropertyReadOnly;
            return QStringLiteral("%1.%2 cannot be set").arg(target, property);
        }
        if (!ReadableProperties().value(part).contains(property)) {
            type = QDBusError::UnknownProperty;
            return QStringLiteral("no property %1.%2").arg(target, property);
        }
    } else if (interface.startsWith(Prefix)) {
        const QString key = interface.mid(Prefix.size()) + u'.' + message.member();
        const auto expected = Signatures().constFind(key);
        if (expected == Signatures().constEnd()) {
            type = QDBusError::UnknownMethod;
            return QStringLiteral("no method %1.%2").arg(interface, message.member());
        }
        if (signature != *expected) {
            type = QDBusError::InvalidArgs;
            return QStringLiteral("%1.%2 takes (%3), not (%4)").arg(interface, message.member(), *expected, signature);
        }
    } else {
        // Introspection and the like: the adaptor reads no arguments of them.
        return {};
    }
    QAccessibleInterface* iface = InterfaceAt(message.path());
    if (!iface || !iface->isValid())
        return {};
    if (!target.startsWith(Prefix) || !Offers(iface, target.mid(Prefix.size()))) {
        type = QDBusError::UnknownInterface;
        return QStringLiteral("%1 has no interface %2").arg(message.path(), target);
    }
    return {};
}

class TBusGate : public QDBusVirtualObject {
public:
    explicit TBusGate(QDBusVirtualObject* adaptor) : QDBusVirtualObject(QCoreApplication::instance()), FAdaptor(adaptor) {}

    QString introspect(const QString& path) const override
    {
        QDBusVirtualObject* adaptor = Adaptor();
        return adaptor ? adaptor->introspect(path) : QString();
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        QDBusError::ErrorType type = QDBusError::Failed;
        QString why = Refusal(message, type);
        QDBusVirtualObject* adaptor = Adaptor();
        if (why.isEmpty() && !adaptor)
            why = QStringLiteral("Qt's accessibility adaptor is not there");
        if (why.isEmpty())
            return adaptor->handleMessage(message, connection);
        if (message.isReplyRequired())
            connection.send(message.createErrorReply(type, why));
        return true;
    }

private:
    // Registered before Qt's adaptor, the check finds it later among the children of Qt's bridge,
    // which Qt registers first, at the device event controller's path.
    QDBusVirtualObject* Adaptor() const
    {
        if (!FAdaptor) {
            if (QObject* bridge = QDBusConnection(BusName).objectRegisteredAt(ControllerPath)) {
                for (QDBusVirtualObject* child : bridge->findChildren<QDBusVirtualObject*>(Qt::FindDirectChildrenOnly))
                    if (child != this)
                        FAdaptor = child;
            }
        }
        return FAdaptor;
    }

    mutable QPointer<QDBusVirtualObject> FAdaptor;
};

// Registers the check at the adaptor's object path. If Qt notifies the activation observer before
// it registers its adaptor, the path is free and Qt's own registration fails; if after, the check
// replaces the adaptor.
void Gate()
{
    QDBusConnection bus(BusName);
    if (!bus.isConnected())
        return;
    QObject* registered = bus.objectRegisteredAt(AccessiblePath);
    if (dynamic_cast<TBusGate*>(registered))
        return;
    auto* adaptor = qobject_cast<QDBusVirtualObject*>(registered);
    if (adaptor)
        bus.unregisterObject(AccessiblePath, QDBusConnection::UnregisterNode);
    auto* gate = new TBusGate(adaptor);
    if (!bus.registerVirtualObject(AccessiblePath, gate, QDBusConnection::SubPath)) {
        delete gate;
        if (adaptor)
            bus.registerVirtualObject(AccessiblePath, adaptor, QDBusConnection::SubPath);
    }
}

// At once, so as to be there before the adaptor; and again from the event loop, for a bus that
// Qt opened after.
void GateNowAndLater()
{
    Gate();
    if (QCoreApplication::instance())
        QMetaObject::invokeMethod(QCoreApplication::instance(), &Gate, Qt::QueuedConnection);
}

class TActivationWatch : public QAccessible::ActivationObserver {
public:
    void accessibilityActiveChanged(bool active) override
    {
        if (active)
            GateNowAndLater();
    }
};

}  // namespace

void GuardAccessibilityBus()
{
    static TActivationWatch watch;
    static bool installed = false;
    if (!installed) {
        QAccessible::installActivationObserver(&watch);
        installed = true;
    }
    if (QAccessible::isActive())
        GateNowAndLater();
}

bool SendDescriptionChanged(QAccessibleInterface* iface)
{
    // Before 6.8, Qt sends this event with the object where AT-SPI expects the new description,
    // and Orca, which speaks the description of the object it is on, fails on it.
    QDBusConnection bus(BusName);
    if (!QAccessible::isActive() || !bus.isConnected() || !iface)
        return false;
    const QString path = AccessiblePath + u'/' + QString::number(QAccessible::uniqueId(iface));
    QDBusMessage event = QDBusMessage::createSignal(path, QStringLiteral("org.a11y.atspi.Event.Object"),
                                                    QStringLiteral("PropertyChange"));
    event << QStringLiteral("accessible-description") << 0 << 0
          << QVariant::fromValue(QDBusVariant(iface->text(QAccessible::Description))) << QVariantMap();
    return bus.send(event);
}
