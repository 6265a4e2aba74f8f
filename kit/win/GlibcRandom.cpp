/*
 * Expands one seed into a ring of 31 words, then draws each number as the sum of two ring entries,
 * so the results depend only on the seed and the number of draws since.
 */
#include "kit/win/GlibcRandom.h"

namespace kit {

void GlibcRandom::Seed(uint32_t seed)
{
    if (seed == 0)
        seed = 1;
    int32_t word = int32_t(seed);
    fState[0] = word;
    for (int i = 1; i < kDegree; i++) {
        // 16807 * word % 2147483647 without overflowing 31 bits.
        const long long hi = word / 127773;
        const long long lo = word % 127773;
        word = int32_t(16807 * lo - 2836 * hi);
        if (word < 0)
            word += 2147483647;
        fState[i] = word;
    }
    // Both indexes must be back at their start before the 310 discarded draws, or reseeding would
    // not repeat a sequence.
    fFront = kSeparation;
    fRear = 0;
    for (int i = 0; i < kDegree * 10; i++)
        Next();
}

int GlibcRandom::Next()
{
    // Added as unsigned because the sum may wrap past 32 bits, which signed arithmetic does not
    // allow.
    const uint32_t sum = uint32_t(fState[fFront]) + uint32_t(fState[fRear]);
    fState[fFront] = int32_t(sum);
    fFront = (fFront + 1) % kDegree;
    fRear = (fRear + 1) % kDegree;
    return int(sum >> 1);
}

}  // namespace kit
