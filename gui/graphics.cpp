// Colour resolution and canvas drawing on a QImage.
#include "gui/graphics.h"

#include <QApplication>
#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPalette>

#include <algorithm>
#include <cmath>
#include <cstdlib>

// Turns packed colour values into Qt colours and paints boxes and text with them straight onto a
// QImage. System colours are looked up in the palette at each call, so drawing follows the palette
// then in force. A call that draws ends its painter before it runs the change callback, which thus
// finds the image complete.
QColor ColorToQColor(TColor color)
{
    const auto bits = static_cast<std::uint32_t>(color);
    if (bits & detail::SystemColorFlag) {
        const QPalette palette = QApplication::palette();
        switch (color) {
        case clMenu: return palette.color(QPalette::Window);
        case clBtnHighlight: return palette.color(QPalette::Light);
        case clBackground: return palette.color(QPalette::Dark);
        default: return palette.color(QPalette::Window);
        }
    }
    // Red is the low byte: 0x0000FF gives (255, 0, 0).
    return QColor(bits & 0xFF, (bits >> 8) & 0xFF, (bits >> 16) & 0xFF);
}

bool ColorFromName(const std::string& name, TColor& color)
{
    static const struct {
        const char* name;
        TColor color;
    } named[] = {
        {"clBlack", clBlack},
        {"clWhite", clWhite},
        {"clMenu", clMenu},
        {"clBtnHighlight", clBtnHighlight},
        {"clBackground", clBackground},
    };
    for (const auto& entry : named) {
        if (name == entry.name) {
            color = entry.color;
            return true;
        }
    }
    char* end = nullptr;
    const unsigned long value = std::strtoul(name.c_str(), &end, 0);
    // An empty name would otherwise parse as 0, black; the limit keeps numbers clear of the system
    // colour flag.
    if (name.empty() || *end != '\0' || value > 0xFFFFFF)
        return false;
    color = static_cast<TColor>(value);
    return true;
}

namespace {

QFont ToQFont(const TFont& font, const QImage& device)
{
    QFont result(QString::fromStdString(font.Name));
    // Size 8 at 96 dpi is 10.67, rounded to 11 pixels; Qt rejects a pixel size of 0.
    result.setPixelSize(std::max(1, static_cast<int>(std::lround(font.Size * device.logicalDpiY() / 72.0))));
    result.setBold(font.Style & fsBold);
    result.setItalic(font.Style & fsItalic);
    result.setUnderline(font.Style & fsUnderline);
    result.setStrikeOut(font.Style & fsStrikeOut);
    return result;
}

}  // namespace

// Target and font are held by reference and must outlive the canvas.
TCanvas::TCanvas(QImage& target, const TFont& font, std::function<void()> changed)
    : Font(font), FTarget(target), FChanged(std::move(changed))
{
}

void TCanvas::Rectangle(int x1, int y1, int x2, int y2)
{
    if (x2 <= x1 || y2 <= y1)
        return;
    QPainter painter(&FTarget);
    painter.fillRect(x1, y1, x2 - x1, y2 - y1, ColorToQColor(Pen.Color));
    // The brush leaves a one-pixel border: (0, 0, 10, 5) fills 10x5, then 8x3 at (1, 1).
    if (x2 - x1 > 2 && y2 - y1 > 2)
        painter.fillRect(x1 + 1, y1 + 1, x2 - x1 - 2, y2 - y1 - 2, ColorToQColor(Brush.Color));
    painter.end();
    FChanged();
}

void TCanvas::TextOut(int x, int y, const std::string& text)
{
    const QString string = QString::fromStdString(text);
    const QFont font = ToQFont(Font, FTarget);
    const QFontMetrics metrics(font, &FTarget);
    QPainter painter(&FTarget);
    painter.fillRect(x, y, metrics.horizontalAdvance(string), metrics.height(), ColorToQColor(Brush.Color));
    painter.setFont(font);
    painter.setPen(ColorToQColor(Font.Color));
    // drawText takes the baseline, hence the added ascent.
    painter.drawText(x, y + metrics.ascent(), string);
    painter.end();
    FChanged();
}
