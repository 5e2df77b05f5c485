// The generator every platform's srand and rand are: only the low 16 bits of
// a seed count, and its values are 0 to 32767.
#include "../console/rand15.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<int> draws(unsigned seed, int count) {
    console::rand15_seed(seed);
    std::vector<int> out;
    for (int i = 0; i < count; ++i) out.push_back(console::rand15_next());
    return out;
}

TEST(Generator, OnlyTheLowSixteenBitsOfTheSeedCount) {
    for (const unsigned seed : {0u, 1u, 4242u, 65535u}) {
        SCOPED_TRACE(seed);
        const std::vector<int> base = draws(seed, 1000);
        for (const unsigned high : {0x10000u, 0x7FFF0000u, 0xFFFF0000u}) EXPECT_EQ(draws(seed | high, 1000), base);
    }
    // Seeds that differ in the low bits give other sequences.
    EXPECT_NE(draws(1, 50), draws(2, 50));
    EXPECT_NE(draws(0, 50), draws(0x8000, 50));
}

TEST(Generator, ValuesFillZeroTo32767) {
    console::rand15_seed(836000000u);
    int lowest = 1 << 20, highest = -1;
    for (int i = 0; i < 1 << 20; ++i) {
        const int value = console::rand15_next();
        lowest = value < lowest ? value : lowest;
        highest = value > highest ? value : highest;
    }
    EXPECT_EQ(lowest, 0);
    EXPECT_EQ(highest, 32767);
}

}  // namespace
