// What describes a form: the handlers its class publishes, its placement and border, its cell grid.
#pragma once

#include "gui/classes.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

// A method a form class publishes to its stored resource, by name. The member matching its
// signature makes, as the resource is applied, a handler that calls the method on that form;
// the other members are empty.
class TMethod {
public:
    template <class F>
    TMethod(const char* name, void (F::*method)(TObject*))
        : Name(name), Notify([method](TComponent* form) -> TNotifyEvent {
              return [form, method](TObject* sender) { (static_cast<F*>(form)->*method)(sender); };
          })
    {
    }
    template <class F>
    TMethod(const char* name, void (F::*method)(TObject*, TMouseButton, TShiftState, int, int))
        : Name(name), Mouse([method](TComponent* form) -> TMouseEvent {
              return [form, method](TObject* sender, TMouseButton button, TShiftState shift, int x, int y) {
                  (static_cast<F*>(form)->*method)(sender, button, shift, x, y);
              };
          })
    {
    }
    template <class F>
    TMethod(const char* name, void (F::*method)(TObject*, TKey, TShiftState))
        : Name(name), Key([method](TComponent* form) -> TKeyEvent {
              return [form, method](TObject* sender, TKey key, TShiftState shift) {
                  (static_cast<F*>(form)->*method)(sender, key, shift);
              };
          })
    {
    }

    std::string Name;
    // The resource is applied before the form's own class is constructed, so the handler casts
    // the form to it at each call, not as it is bound.
    std::function<TNotifyEvent(TComponent* form)> Notify;
    std::function<TMouseEvent(TComponent* form)> Mouse;
    std::function<TKeyEvent(TComponent* form)> Key;
};
using TMethodTable = std::vector<TMethod>;

enum TPosition { poDesigned, poDesktopCenter, poScreenCenter };
enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum TBorderIcon : unsigned { biSystemMenu = 1u << 0, biMinimize = 1u << 1, biMaximize = 1u << 2 };
using TBorderIcons = unsigned;

// The client area as assistive technology reads it: a table of cells Pitch pixels apart, each
// showing a Size-pixel square. A Pitch of 0 leaves the area a plain one.
struct TCellGrid {
    std::string Name;
    int Pitch = 0;
    int Size = 0;
};
// The name a cell of the grid is read by; also its description, read after the name.
using TCellNameEvent = std::function<std::string(TObject* Sender, int Col, int Row)>;

// A change already drawn on the grid, as it is reported to assistive technology (TForm::TellChange).
struct TGridChange {
    // The cells whose names changed, as column and row.
    std::vector<std::pair<int, int>> Cells = {};
    // The cell that has keyboard focus after the change.
    int FocusCol = 0;
    int FocusRow = 0;
    // Announced once, when it happens (TForm::Announce); empty for none.
    std::string News = {};
    // Send the focused cell's focus event even if nothing changed: a key or press must get an answer.
    bool TellFocus = false;
    // A message box takes keyboard focus next: no focus event, or a screen reader reads the cell inside it.
    bool BoxFollows = false;
};
