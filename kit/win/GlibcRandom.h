// The C library's rand() as the platform's modules know it: the additive
// feedback generator of glibc's random(), so that a seed gives the same
// numbers, hence the same picture, on every system. Windows' own rand() is
// another generator with a smaller range.
#pragma once

#include <cstdint>

namespace kit {

class GlibcRandom {
public:
    static constexpr int kMax = 2147483647;

    GlibcRandom() { Seed(1); }
    void Seed(uint32_t seed);
    // 0 ... kMax.
    int Next();

private:
    static constexpr int kDegree = 31;
    static constexpr int kSeparation = 3;

    int32_t fState[kDegree];
    int fFront = kSeparation;
    int fRear = 0;
};

}  // namespace kit
