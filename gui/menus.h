// The main menu of a form and its items.
#pragma once

#include "gui/classes.h"

#include <memory>
#include <string>
#include <vector>

class QAction;
class QMenu;

class TMenuItem : public TComponent {
public:
    explicit TMenuItem(TComponent* Owner);
    ~TMenuItem() override;

    std::string Caption() const;
    void SetCaption(const std::string& caption);
    // A caption the menu bar keeps room for, so that a caption which grows up to it
    // (a counter, say) never moves the bar's other items or changes its rows.
    void SetReservedCaption(const std::string& caption);

    // Runs on a click of an item without a submenu.
    TNotifyEvent OnClick;

    void Add(TMenuItem* item);
    int Count() const { return static_cast<int>(FItems.size()); }
    TMenuItem* Items(int index) const { return FItems.at(index); }

    // What the menu bar shows and triggers.
    QAction* Action() const { return FAction.get(); }

private:
    std::unique_ptr<QAction> FAction;
    std::unique_ptr<QMenu> FSubmenu;
    std::vector<TMenuItem*> FItems;
};

class TMainMenu : public TComponent {
public:
    explicit TMainMenu(TComponent* Owner);

    void Add(TMenuItem* item) { FItems.push_back(item); }
    int Count() const { return static_cast<int>(FItems.size()); }
    TMenuItem* Items(int index) const { return FItems.at(index); }

private:
    std::vector<TMenuItem*> FItems;
};
