// Boards written as "1234/5678/9abc/def.": rows top to bottom, tiles 1-f in hex, '.' the hole.
#pragma once

#include "board/board.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

inline TGame GameFrom(const std::string& rows, int moves = 0)
{
    TGame game;
    game.MoveCount = moves;
    int cell = 0;
    for (char c : rows) {
        if (c == '/')
            continue;
        const int value = c == '.' ? HoleValue : (c <= '9' ? c - '0' : c - 'a' + 10);
        if (c == '.') {
            game.HoleCol = static_cast<std::uint8_t>(cell % BoardSide);
            game.HoleRow = static_cast<std::uint8_t>(cell / BoardSide);
        }
        game.Board[cell++] = static_cast<std::uint8_t>(value);
    }
    return game;
}

inline std::string RowsOf(const TGame& game)
{
    static const char Digits[] = "?123456789abcdef.";
    std::string rows;
    for (int cell = 0; cell < CellCount; ++cell) {
        if (cell && cell % BoardSide == 0)
            rows += '/';
        const int value = game.Board[cell];
        rows += value >= 1 && value <= HoleValue ? Digits[value] : '?';
    }
    return rows;
}

// Every value 1..16 once, and the hole where the state says.
inline bool IsDealtBoard(const TGame& game)
{
    bool seen[HoleValue + 1] = {};
    for (std::uint8_t value : game.Board) {
        if (value < 1 || value > HoleValue || seen[value])
            return false;
        seen[value] = true;
    }
    return game.HoleCol < BoardSide && game.HoleRow < BoardSide &&
           CellAt(game, HoleOf(game)) == HoleValue;
}

// The game a seed deals, dealt as the program deals it, and the clicks that solve it.
struct TDeal {
    TGame Game;
    // Cells as (column, row), in the order to click them.
    std::vector<std::pair<int, int>> Clicks;
};

// The clicks walk the hole's path backwards and end at the first solved board on the way: a
// walk that passed through the solved order would otherwise be solved before the last click.
inline TDeal SeededDeal(unsigned seed)
{
    struct TAt {
        int col, row;
        bool solved;
    };
    TDeal deal;
    ResetBoard(deal.Game);
    std::vector<TAt> path{{BoardSide - 1, BoardSide - 1, true}};
    ShuffleBoardSeeded(deal.Game, seed, [&](const TGame& game) {
        path.push_back({game.HoleCol, game.HoleRow, IsBoardSolved(game)});
    });
    for (std::size_t i = path.size() - 1; i > 0 && !path[i].solved; --i)
        if (path[i - 1].col != path[i].col || path[i - 1].row != path[i].row)
            deal.Clicks.emplace_back(path[i - 1].col, path[i - 1].row);
    return deal;
}

// A deal on stdout as the scripts read it: "board" and its cells, "hole" and its place, "clicks"
// and the cells to click, a line each.
inline void PrintDeal(const TDeal& deal)
{
    std::printf("board");
    for (int value : deal.Game.Board)
        std::printf(" %d", value);
    std::printf("\nhole %d %d\nclicks", deal.Game.HoleCol, deal.Game.HoleRow);
    for (const auto& [col, row] : deal.Clicks)
        std::printf(" %d,%d", col, row);
    std::printf("\n");
}
