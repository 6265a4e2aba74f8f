// The platform's random numbers: the additive generator the Linux C library
// uses for rand(), written out so that one seed gives the same sequence on
// every platform whatever its own C library does.
#pragma once

#include <cstdint>

namespace kit {

class Random {
public:
    // Draws as rand() does before any srand(): seed 1.
    Random() { Seed(1); }
    explicit Random(uint32_t seed) { Seed(seed); }

    // srand(seed); 0 seeds as 1.
    void Seed(uint32_t seed);
    // rand(): 0 ... 2^31 - 1.
    int32_t Next();

    static constexpr int32_t kMax = 2147483647;

private:
    static constexpr int kWords = 31;

    // The last 31 words of the additive sequence; fAt holds the oldest.
    uint32_t fWords[kWords];
    int fAt = 0;
};

}  // namespace kit
