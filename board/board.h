// The state of one sliding-tile game and the rules that change it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

inline constexpr int BoardSide = 4;
inline constexpr int CellCount = BoardSide * BoardSide;
// The hole counts as the value after the last tile, so the solved board reads 1..CellCount.
inline constexpr std::uint8_t HoleValue = CellCount;
inline constexpr int ShuffleSteps = 150;

// A cell of the board, column first.
struct TCell {
    int Col = 0;
    int Row = 0;
    friend bool operator==(const TCell&, const TCell&) = default;
};

// Cells are row-major: index = row * BoardSide + column. Once dealt, every value
// 1..16 stands in exactly one cell and the cell at (HoleCol, HoleRow) holds HoleValue.
struct TGame {
    std::array<std::uint8_t, CellCount> Board{};
    std::uint8_t HoleCol = 0;
    std::uint8_t HoleRow = 0;
    std::int32_t MoveCount = 0;
};

// The value in a cell, by column and row.
inline std::uint8_t& CellAt(TGame& game, TCell cell)
{
    return game.Board[cell.Row * BoardSide + cell.Col];
}

inline std::uint8_t CellAt(const TGame& game, TCell cell)
{
    return game.Board[cell.Row * BoardSide + cell.Col];
}

// Where the state says the hole is.
inline TCell HoleOf(const TGame& game)
{
    return {game.HoleCol, game.HoleRow};
}

// Writes the solved order; leaves the hole position and the count alone.
void ResetBoard(TGame& game);

// Called after each step of a walk with the game as that step left it.
using TWalkStep = std::function<void(const TGame&)>;

// Deals from the solved order by a random walk of the hole, seeded from the clock
// in whole seconds. Must follow ResetBoard: the walk starts at the bottom right.
void ShuffleBoard(TGame& game);

// The same walk from a chosen seed of the C library generator.
void ShuffleBoardSeeded(TGame& game, unsigned seed, const TWalkStep& Stepped = {});

// The walk itself; Draw yields non-negative integers, taken modulo 5 as directions.
// It puts the hole at the bottom right before the first draw.
void RandomWalk(TGame& game, const std::function<int()>& Draw, const TWalkStep& Stepped = {});

// Slides the tile at (col, row) into the hole if it is the hole's direct neighbour.
bool MoveTile(TGame& game, int col, int row);

bool IsBoardSolved(const TGame& game);

// The cell one step from cell in the direction (dCol, dRow); at the edge, cell itself.
TCell CellBeside(TCell cell, int dCol, int dRow);
