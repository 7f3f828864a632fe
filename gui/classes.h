// Base classes, event types and the exception type of the class library.
#pragma once

#include <cstdint>
#include <functional>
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

// A named part of a form. A component given an Owner is made with new and owned by it: the
// owner deletes it, newest first; deleted earlier, it removes itself from the owner's list.
class TComponent : public TObject {
public:
    explicit TComponent(TComponent* Owner);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    std::string Name;
    TComponent* FindComponent(const std::string& name) const;

protected:
    // Frees the owned components, newest first.
    void DestroyComponents();

private:
    TComponent* FOwner;
    std::vector<TComponent*> FOwned;
};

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

// Keys by the codes of the usual virtual-key table; letters and digits by their capital ASCII.
using TKey = std::uint16_t;
inline constexpr TKey vkBack = 0x08;
inline constexpr TKey vkTab = 0x09;
inline constexpr TKey vkReturn = 0x0D;
inline constexpr TKey vkEscape = 0x1B;
inline constexpr TKey vkSpace = 0x20;
inline constexpr TKey vkPrior = 0x21;
inline constexpr TKey vkNext = 0x22;
inline constexpr TKey vkEnd = 0x23;
inline constexpr TKey vkHome = 0x24;
inline constexpr TKey vkLeft = 0x25;
inline constexpr TKey vkUp = 0x26;
inline constexpr TKey vkRight = 0x27;
inline constexpr TKey vkDown = 0x28;
inline constexpr TKey vkInsert = 0x2D;
inline constexpr TKey vkDelete = 0x2E;
inline constexpr TKey vkF1 = 0x70;  // to vkF1 + 11 for F12

using TNotifyEvent = std::function<void(TObject* Sender)>;
using TMouseEvent = std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TKeyEvent = std::function<void(TObject* Sender, TKey Key, TShiftState Shift)>;
