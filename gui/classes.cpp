// Component ownership and lookup by name.
#include "gui/classes.h"

TComponent::TComponent(TComponent* Owner) : FOwner(Owner)
{
    if (FOwner)
        FOwner->FOwned.push_back(this);
}

TComponent::~TComponent()
{
    DestroyComponents();
    // Also where a derived constructor threw: the owner must not free it again.
    if (FOwner)
        std::erase(FOwner->FOwned, this);
}

TComponent* TComponent::FindComponent(const std::string& name) const
{
    for (TComponent* child : FOwned) {
        if (child->Name == name)
            return child;
        if (TComponent* found = child->FindComponent(name))
            return found;
    }
    return nullptr;
}

void TComponent::DestroyComponents()
{
    // Each destructor removes its component from the list.
    while (!FOwned.empty())
        delete FOwned.back();
}
