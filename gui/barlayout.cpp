// Row breaking and placement of menu bar items.
#include "gui/barlayout_p.h"

#include <algorithm>

// Breaks menu bar items into rows, places them and measures the bar: BreakRows' row numbers go to
// PlaceItems with the same metrics, and its rectangles to BarHeight.
std::vector<int> BreakRows(const std::vector<int>& widths, int width, const TBarMetrics& metrics)
{
    const int left = metrics.Frame + metrics.HMargin;
    const int right = width - metrics.Frame - metrics.HMargin;
    std::vector<int> rows;
    int row = 0;
    int x = left;
    for (const int itemWidth : widths) {
        // Without x > left, a first item wider than the bar would leave row 0 empty. With left 2,
        // right 100, Spacing 4 and widths 60 and 50, the second item would reach 116, so it starts
        // row 1.
        if (x > left && x + itemWidth > right) {
            x = left;
            ++row;
        }
        rows.push_back(row);
        x += itemWidth + metrics.Spacing;
    }
    return rows;
}

std::vector<QRect> PlaceItems(const std::vector<QSize>& sizes, const std::vector<int>& rows, const TBarMetrics& metrics)
{
    int rowHeight = 0;
    for (const QSize& size : sizes)
        rowHeight = std::max(rowHeight, size.height());
    std::vector<QRect> rects;
    const int left = metrics.Frame + metrics.HMargin;
    int x = left;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        if (i > 0 && rows[i] != rows[i - 1])
            x = left;
        rects.emplace_back(x, metrics.Frame + metrics.VMargin + rows[i] * rowHeight, sizes[i].width(), rowHeight);
        x += sizes[i].width() + metrics.Spacing;
    }
    return rects;
}

int BarHeight(const std::vector<QRect>& placed, const TBarMetrics& metrics, int emptyHeight)
{
    // QRect::bottom() is top plus height less one, hence the + 1; the last item stands on the
    // lowest row.
    const int bottom = placed.empty() ? metrics.Frame + metrics.VMargin + emptyHeight : placed.back().bottom() + 1;
    return bottom + metrics.VMargin + metrics.Frame;
}
