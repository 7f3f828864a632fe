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
    PrintDeal(SeededDeal(static_cast<unsigned>(std::stoul(argv[1]))));
    return 0;
}
