// Boards written as "1234/5678/9abc/def.": rows top to bottom, tiles 1-f in hex, '.' the hole.
#pragma once

#include "board/board.h"

#include <string>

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
           game.Board[game.HoleRow * BoardSide + game.HoleCol] == HoleValue;
}
