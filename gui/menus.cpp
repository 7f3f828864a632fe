// Menu items as Qt actions; a click reaches OnClick through the guarded call.
#include "gui/menus.h"

#include "gui/forms.h"
#include "gui/menubar_p.h"

#include <QAction>
#include <QMenu>
#include <QVariant>

TMenuItem::TMenuItem(TComponent* Owner) : TComponent(Owner), FAction(std::make_unique<QAction>())
{
    QObject::connect(FAction.get(), &QAction::triggered, [this] {
        if (OnClick)
            Application->Call([this] { OnClick(this); });
    });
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

std::string TMenuItem::ReservedCaption() const
{
    return FAction->property(ReservedTextProperty).toString().toStdString();
}

void TMenuItem::SetReservedCaption(const std::string& caption)
{
    FAction->setProperty(ReservedTextProperty, QString::fromStdString(caption));
}

void TMenuItem::Add(TMenuItem* item)
{
    if (!FSubmenu) {
        FSubmenu = std::make_unique<QMenu>();
        FAction->setMenu(FSubmenu.get());
    }
    FSubmenu->addAction(item->Action());
    FItems.push_back(item);
}

TMainMenu::TMainMenu(TComponent* Owner) : TComponent(Owner) {}
