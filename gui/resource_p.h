// Reading a form's stored resource.
#pragma once

#include "gui/classes.h"
#include "gui/formtypes.h"
#include "gui/graphics.h"

#include <optional>
#include <string>

class TMainMenu;

// The properties a resource gives a form, each bound to the form it was read for; what it
// leaves out is absent.
struct TFormResource {
    std::optional<TBorderIcons> BorderIcons;
    std::optional<TFormBorderStyle> BorderStyle;
    std::optional<int> BorderWidth;
    std::optional<int> ClientHeight;
    std::optional<int> ClientWidth;
    std::optional<TColor> Color;
    std::optional<TFont> Font;
    std::optional<int> Left;
    TMainMenu* Menu = nullptr;
    TKeyEvent OnKeyDown;
    TMouseEvent OnMouseDown;
    TNotifyEvent OnPaint;
    TNotifyEvent OnShow;
    std::optional<TPosition> Position;
    std::optional<int> Top;
};

// Reads the resource ":/forms/<CLASSNAME>.json" for form: names it, makes the components it
// describes (owned by form) and binds their events and the form's to the methods the class
// publishes. Throws Exception naming what is wrong with the resource.
TFormResource ReadFormResource(TComponent& form, const std::string& className, const TMethodTable& methods);
