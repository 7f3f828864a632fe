// Base classes, event types and the exception type of the class library.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// The library's own failures; also the base that handlers may throw.
class Exception : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TObject {
public:
    virtual ~TObject() = default;
};

// A named part of a form; it owns the components created under it.
class TComponent : public TObject {
public:
    // Owner frees the component; MakeOwned hands it over.
    explicit TComponent(TComponent* Owner);
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    std::string Name;
    TComponent* FindComponent(const std::string& name) const;

protected:
    // Frees the owned components, newest first.
    void DestroyComponents();

private:
    std::vector<std::unique_ptr<TComponent>> FOwned;
    void Adopt(std::unique_ptr<TComponent> child);
    template <class T, class... Args>
    friend T* MakeOwned(TComponent* Owner, Args&&... args);
};

// Creates a component that its owner frees.
template <class T, class... Args>
T* MakeOwned(TComponent* Owner, Args&&... args)
{
    auto child = std::make_unique<T>(Owner, std::forward<Args>(args)...);
    T* raw = child.get();
    Owner->Adopt(std::move(child));
    return raw;
}

enum TMouseButton { mbLeft, mbRight, mbMiddle };

enum TShiftFlag : unsigned {
    ssShift = 1u << 0,
    ssAlt = 1u << 1,
    ssCtrl = 1u << 2,
    ssLeft = 1u << 3,
    ssRight = 1u << 4,
    ssMiddle = 1u << 5,
};
using TShiftState = unsigned;

using TNotifyEvent = std::function<void(TObject* Sender)>;
using TMouseEvent = std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
