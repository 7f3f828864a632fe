// Prints the board a seed deals and the clicks that walk the hole back to solve it.
#include "board/board.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s SEED\n", argv[0]);
        return 2;
    }
    const unsigned seed = static_cast<unsigned>(std::stoul(argv[1]));

    TGame game;
    ResetBoard(game);
    // The walk starts at the bottom right but writes the hole fields only once it
    // steps, so they are set here for the draws before the first step.
    game.HoleCol = BoardSide - 1;
    game.HoleRow = BoardSide - 1;
    // The same draws as a seeded deal; each draw sees where the previous one left the hole.
    std::vector<std::pair<int, int>> path;
    std::srand(seed);
    RandomWalk(game, [&] {
        path.emplace_back(game.HoleCol, game.HoleRow);
        return std::rand();
    });
    path.emplace_back(game.HoleCol, game.HoleRow);

    std::printf("board");
    for (int value : game.Board)
        std::printf(" %d", value);
    std::printf("\nhole %d %d\nclicks", game.HoleCol, game.HoleRow);
    // Walking the path backwards undoes the deal; a draw that stood still or left
    // the board repeats a position, which is no click.
    std::pair<int, int> at = path.back();
    for (auto it = path.rbegin() + 1; it != path.rend(); ++it) {
        if (*it == at)
            continue;
        std::printf(" %d,%d", it->first, it->second);
        at = *it;
    }
    std::printf("\n");
    return 0;
}
