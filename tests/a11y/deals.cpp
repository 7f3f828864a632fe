// Prints the deals of a range of seeds that solve in few clicks, each as e2e_deal prints one,
// after a line naming its seed: what a scenario searches for a short game with every kind of step.
#include "tests/boardfixture.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s FIRST-SEED COUNT MAX-CLICKS\n", argv[0]);
        return 2;
    }
    const unsigned first = static_cast<unsigned>(std::stoul(argv[1]));
    const unsigned count = static_cast<unsigned>(std::stoul(argv[2]));
    const std::size_t most = std::stoul(argv[3]);
    for (unsigned seed = first; seed - first < count; ++seed) {
        const TDeal deal = SeededDeal(seed);
        if (deal.Clicks.empty() || deal.Clicks.size() > most)
            continue;
        std::printf("seed %u\n", seed);
        PrintDeal(deal);
    }
    return 0;
}
