// Prints the board a seed deals and the clicks that solve it; given a range of seeds, the deal of
// that range solved in the fewest clicks, after a line naming its seed.
#include "tests/boardfixture.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: %s SEED | %s FIRST-SEED COUNT\n", argv[0], argv[0]);
        return 2;
    }
    const unsigned first = static_cast<unsigned>(std::stoul(argv[1]));
    if (argc == 2) {
        PrintDeal(SeededDeal(first));
        return 0;
    }
    const unsigned count = static_cast<unsigned>(std::stoul(argv[2]));
    unsigned best = first;
    std::size_t fewest = 0;
    for (unsigned seed = first; seed - first < count; ++seed) {
        // A deal already solved has no game to play.
        const std::size_t clicks = SeededDeal(seed).Clicks.size();
        if (clicks > 0 && (fewest == 0 || clicks < fewest)) {
            best = seed;
            fewest = clicks;
        }
    }
    std::printf("seed %u\n", best);
    PrintDeal(SeededDeal(best));
    return 0;
}
