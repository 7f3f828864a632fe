// Prints the board a seed deals and the clicks that solve it.
#include "tests/boardfixture.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s SEED\n", argv[0]);
        return 2;
    }
    const TDeal deal = SeededDeal(static_cast<unsigned>(std::stoul(argv[1])));
    std::printf("board");
    for (int value : deal.Game.Board)
        std::printf(" %d", value);
    std::printf("\nhole %d %d\nclicks", deal.Game.HoleCol, deal.Game.HoleRow);
    for (const auto& [col, row] : deal.Clicks)
        std::printf(" %d,%d", col, row);
    std::printf("\n");
    return 0;
}
