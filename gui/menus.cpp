// Menu items as Qt actions; a click reaches OnClick through the guarded call.
#include "gui/menus.h"

#include "gui/handlers_p.h"
#include "gui/menubar_p.h"
#include "gui/x11/placement_p.h"

#include <QAction>
#include <QMenu>
#include <QVariant>

namespace {

// The visible widget that shows an action: the menu bar, or the menu above a submenu.
QWidget* Opener(const QAction* action)
{
    for (QObject* object : action->associatedObjects())
        if (auto* widget = qobject_cast<QWidget*>(object); widget && widget->isVisible())
            return widget;
    return nullptr;
}

}  // namespace

TMenuItem::TMenuItem(TComponent* Owner) : TComponent(Owner), FAction(std::make_unique<QAction>())
{
    QObject::connect(FAction.get(), &QAction::triggered, [this] { CallHandler(OnClick, this); });
}

TMenuItem::~TMenuItem() = default;

std::string TMenuItem::Caption() const
{
    return FAction->text().toStdString();
}

void TMenuItem::SetCaption(const std::string& caption)
{
    FAction->setText(QString::fromStdString(caption));
}

void TMenuItem::SetReservedCaption(const std::string& caption)
{
    FAction->setProperty(ReservedTextProperty, QString::fromStdString(caption));
}

void TMenuItem::Add(TMenuItem* item)
{
    if (!FSubmenu) {
        FSubmenu = std::make_unique<TPopupMenu>();
        FAction->setMenu(FSubmenu.get());
        // A popup without a parent widget has no window to belong to, and Wayland then
        // maps it as a window of its own; so it belongs to the window that opens it.
        QObject::connect(FSubmenu.get(), &QMenu::aboutToShow, [this] {
            if (QWidget* opener = Opener(FAction.get()))
                BelongTo(FSubmenu.get(), opener);
        });
    }
    FSubmenu->addAction(item->Action());
    FItems.push_back(item);
}

TMainMenu::TMainMenu(TComponent* Owner) : TComponent(Owner) {}
