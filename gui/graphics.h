// Colours, pen, brush, font and the canvas that draws on a form's client area.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class QColor;
class QImage;
class QPalette;

// An explicit colour packed as 0x00BBGGRR, or a system colour that the palette resolves.
using TColor = std::int32_t;

namespace detail {
inline constexpr std::uint32_t SystemColorFlag = 0x80000000u;
constexpr TColor SystemColor(std::uint32_t index) { return static_cast<TColor>(SystemColorFlag | index); }
}  // namespace detail

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clMenu = detail::SystemColor(1);
inline constexpr TColor clBtnHighlight = detail::SystemColor(2);
inline constexpr TColor clBackground = detail::SystemColor(3);

// Resolves a class-library colour; system colours come from the application palette.
QColor ColorToQColor(TColor color);

// Looks up a colour by its library name (clMenu) or as a number; false when unknown.
bool ColorFromName(const std::string& name, TColor& color);

enum TFontStyle : unsigned {
    fsBold = 1u << 0,
    fsItalic = 1u << 1,
    fsUnderline = 1u << 2,
    fsStrikeOut = 1u << 3,
};
using TFontStyles = unsigned;

struct TFont {
    std::string Name = "Sans Serif";
    int Size = 8;  // points; pixels follow the screen's dots per inch
    TColor Color = clBlack;
    TFontStyles Style = 0;
};

struct TBrush {
    TColor Color = clWhite;
};

// Always one pixel wide and solid.
struct TPen {
    TColor Color = clBlack;
};

// Draws into the picture a form keeps of its client area, inside a paint or outside it.
class TCanvas {
public:
    TCanvas(QImage& target, const TFont& font, std::function<void()> changed);

    TPen Pen;
    TBrush Brush;
    const TFont& Font;

    // Outline in the pen along x1..x2-1 and y1..y2-1, inside filled with the brush.
    void Rectangle(int x1, int y1, int x2, int y2);
    // Text with its cell's top-left at (x, y), on a rectangle of the brush colour.
    void TextOut(int x, int y, const std::string& text);

private:
    QImage& FTarget;
    std::function<void()> FChanged;
};
