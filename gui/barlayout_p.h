// Where the items of a wrapping menu bar stand, from their sizes and the bar's room alone.
#pragma once

#include <QRect>
#include <QSize>

#include <vector>

// The room a style keeps round and between the items of a menu bar.
struct TBarMetrics {
    int Frame = 0;
    int HMargin = 0;
    int VMargin = 0;
    int Spacing = 0;
};

// The row each item takes on a bar width pixels wide: an item that would reach past the
// right edge starts a new row, and every row holds at least one item, so that an item
// wider than the bar still shows.
std::vector<int> BreakRows(const std::vector<int>& widths, int width, const TBarMetrics& metrics);

// Where the items stand on their rows, in bar coordinates; every row is as tall as the
// tallest item.
std::vector<QRect> PlaceItems(const std::vector<QSize>& sizes, const std::vector<int>& rows, const TBarMetrics& metrics);

// The height of a bar holding items placed so; emptyHeight is one row's when there are none.
int BarHeight(const std::vector<QRect>& placed, const TBarMetrics& metrics, int emptyHeight);
