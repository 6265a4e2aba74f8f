#include "kit/Random.h"

namespace kit {

void Random::Seed(uint32_t seed)
{
    // The first words come from the minimal standard generator (16807 mod
    // 2^31 - 1), worked out in signed 32-bit arithmetic: seeds of 2^31 and
    // above start negative, and the sequence must be the one they give there.
    int32_t word = int32_t(seed == 0 ? 1 : seed);
    fWords[0] = uint32_t(word);
    for (int i = 1; i < kWords; i++) {
        const int32_t hi = word / 127773;
        const int32_t lo = word % 127773;
        word = 16807 * lo - 2836 * hi;
        if (word < 0)
            word += 2147483647;
        fWords[i] = uint32_t(word);
    }
    // Words 31 to 33 repeat words 0 to 2, which the ring already holds; the
    // first 310 sums after them are thrown away.
    fAt = 3;
    for (int i = 0; i < 310; i++)
        Next();
}

int32_t Random::Next()
{
    // word[i] = word[i - 31] + word[i - 3], modulo 2^32.
    int back = fAt - 3;
    if (back < 0)
        back += kWords;
    const uint32_t word = fWords[fAt] + fWords[back];
    fWords[fAt] = word;
    if (++fAt == kWords)
        fAt = 0;
    return int32_t(word >> 1);
}

}  // namespace kit
