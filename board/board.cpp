// Deal, move and solved test of the sliding-tile game.
#include "board/board.h"

#include <cstdlib>
#include <ctime>

namespace {

bool OnBoard(int col, int row)
{
    return col >= 0 && col < BoardSide && row >= 0 && row < BoardSide;
}

}  // namespace

void ResetBoard(TGame& game)
{
    for (int i = 0; i < CellCount; ++i)
        game.Board[i] = static_cast<std::uint8_t>(i + 1);
}

void ShuffleBoard(TGame& game)
{
    // Two deals within the same second get the same seed and so the same board.
    ShuffleBoardSeeded(game, static_cast<unsigned>(std::time(nullptr)));
}

void ShuffleBoardSeeded(TGame& game, unsigned seed, const TWalkStep& Stepped)
{
    std::srand(seed);
    RandomWalk(game, [] { return std::rand(); }, Stepped);
}

void RandomWalk(TGame& game, const std::function<int()>& Draw, const TWalkStep& Stepped)
{
    // Direction k moves the hole onto the tile left, right, above, below, or nowhere.
    static constexpr int StepCol[5] = {-1, 1, 0, 0, 0};
    static constexpr int StepRow[5] = {0, 0, -1, 1, 0};

    int col = BoardSide - 1;
    int row = BoardSide - 1;
    game.HoleCol = static_cast<std::uint8_t>(col);
    game.HoleRow = static_cast<std::uint8_t>(row);
    // Draws that would leave the board are not steps.
    for (int steps = 0; steps < ShuffleSteps;) {
        // The result is 0 to 4. For k = 4 the hole stays put, which passes OnBoard and counts as
        // one of the ShuffleSteps.
        const unsigned k = static_cast<unsigned>(Draw()) % 5;
        const int nextCol = col + StepCol[k];
        const int nextRow = row + StepRow[k];
        if (!OnBoard(nextCol, nextRow))
            continue;
        // A step swaps the hole with a neighbour, as a legal move would, so a walk from the solved
        // order can be undone and the deal is solvable. In a first step with k = 0, tile 15 goes
        // from (2, 3) to (3, 3) and the hole takes (2, 3).
        CellAt(game, {col, row}) = CellAt(game, {nextCol, nextRow});
        CellAt(game, {nextCol, nextRow}) = HoleValue;
        col = nextCol;
        row = nextRow;
        game.HoleCol = static_cast<std::uint8_t>(col);
        game.HoleRow = static_cast<std::uint8_t>(row);
        ++steps;
        if (Stepped)
            Stepped(game);
    }
}

bool MoveTile(TGame& game, int col, int row)
{
    if (!OnBoard(col, row))
        return false;
    const int dCol = std::abs(col - game.HoleCol);
    const int dRow = std::abs(row - game.HoleRow);
    const bool besideHole = (dCol == 1 && dRow == 0) || (dRow == 1 && dCol == 0);
    if (!besideHole)
        return false;
    // Must come before HoleCol and HoleRow change, since HoleOf reads them to find the cell the
    // tile goes into.
    CellAt(game, HoleOf(game)) = CellAt(game, {col, row});
    CellAt(game, {col, row}) = HoleValue;
    game.HoleCol = static_cast<std::uint8_t>(col);
    game.HoleRow = static_cast<std::uint8_t>(row);
    ++game.MoveCount;
    return true;
}

bool IsBoardSolved(const TGame& game)
{
    // The last cell must hold 16, which is HoleValue, so this also requires the hole to be at the
    // bottom right.
    for (int i = 0; i < CellCount; ++i)
        if (game.Board[i] != i + 1)
            return false;
    return true;
}

TCell CellBeside(TCell cell, int dCol, int dRow)
{
    const TCell next{cell.Col + dCol, cell.Row + dRow};
    return OnBoard(next.Col, next.Row) ? next : cell;
}
