// The system library's share of the kit in the browser: the wall clock a
// module reads through time(), which the page can fix for a run that repeats,
// and the random generator behind srand() and rand(). The browser's C library
// has both, but its rand() is another generator; the one here gives glibc's
// sequence, so one seed makes the same picture in the page as on Linux.
#include "kit/Clock.h"

#include <cstdint>
#include <cstdlib>
#include <ctime>

namespace kit {

namespace {

int64_t sOffset = 0;
bool sFixed = false;
int64_t sFixedValue = 0;
bool sSet = false;

int64_t RealSeconds()
{
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec;
}

// glibc's default generator: an additive feedback generator over 31 words,
// r[i] = r[i-3] + r[i-31], seeded by a Lehmer sequence and run 310 steps in;
// rand() is the top 31 bits of each new word.
class Generator {
public:
    Generator() { Seed(1); }

    void Seed(uint32_t seed)
    {
        int32_t r[kWords];
        r[0] = int32_t(seed == 0 ? 1 : seed);
        for (int i = 1; i < kWords; i++) {
            // 16807 * r[i-1] mod (2^31 - 1), without overflow.
            int32_t hi = r[i - 1] / 127773;
            int32_t lo = r[i - 1] % 127773;
            int32_t word = 16807 * lo - 2836 * hi;
            if (word < 0)
                word += 2147483647;
            r[i] = word;
        }
        // r[31..33] repeat r[0..2]; the ring then holds r[3..33], oldest first.
        for (int i = 0; i < kWords; i++)
            fWords[i] = uint32_t(r[(i + 3) % kWords]);
        fAt = 0;
        for (int i = 0; i < 310; i++)
            Step();
    }

    int Next() { return int(Step() >> 1); }

private:
    static constexpr int kWords = 31;

    // fWords holds the last 31 values, oldest at fAt.
    uint32_t Step()
    {
        uint32_t value = fWords[fAt] + fWords[(fAt + kWords - 3) % kWords];
        fWords[fAt] = value;
        fAt = (fAt + 1) % kWords;
        return value;
    }

    uint32_t fWords[kWords];
    int fAt = 0;
};

Generator sGenerator;

}  // namespace

void SetClockOffset(int64_t seconds)
{
    sOffset = seconds;
    sSet = seconds != 0 || sFixed;
}

void FixClock(int64_t seconds)
{
    sFixedValue = seconds;
    sFixed = true;
    sSet = true;
}

void ResetClock()
{
    sFixed = false;
    sOffset = 0;
    sSet = false;
}

bool ClockIsSet()
{
    return sSet;
}

int64_t ClockNow()
{
    return (sFixed ? sFixedValue : RealSeconds()) + sOffset;
}

}  // namespace kit

extern "C" {

time_t time(time_t* out)
{
    time_t now = time_t(kit::ClockNow());
    if (out != nullptr)
        *out = now;
    return now;
}

void srand(unsigned seed)
{
    kit::sGenerator.Seed(seed);
}

int rand(void)
{
    return kit::sGenerator.Next();
}

}  // extern "C"
