// Component ownership and lookup by name.
#include "gui/classes.h"

TComponent::TComponent(TComponent*) {}

void TComponent::Adopt(std::unique_ptr<TComponent> child)
{
    FOwned.push_back(std::move(child));
}

TComponent* TComponent::FindComponent(const std::string& name) const
{
    for (const auto& child : FOwned) {
        if (child->Name == name)
            return child.get();
        if (TComponent* found = child->FindComponent(name))
            return found;
    }
    return nullptr;
}

void TComponent::DestroyComponents()
{
    while (!FOwned.empty())
        FOwned.pop_back();
}
