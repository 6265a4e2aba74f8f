// What the system library must answer the module the same way on every
// platform, on Windows: the wall clock and the random numbers, both the
// current saver context's. MinGW's time() is an inline call through the
// import slot __imp__time64, so the kit fills that slot itself; rand() and
// srand() are plain references and ours are linked ahead of the system's, as
// are sinf() and cosf(), which C libraries round differently.
#include <windows.h>

#include <cstdlib>
#include <ctime>

#include "kit/Context.h"
#include "kit/Trig.h"

namespace kit {

int64_t RealSeconds()
{
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER ticks;
    ticks.LowPart = now.dwLowDateTime;
    ticks.HighPart = now.dwHighDateTime;
    // 100 ns ticks since 1601.
    return int64_t(ticks.QuadPart / 10000000ULL) - 11644473600LL;
}

}  // namespace kit

extern "C" {

static __time64_t __cdecl KitTime64(__time64_t* out)
{
    __time64_t now = __time64_t(kit::ClockNow());
    if (out != nullptr)
        *out = now;
    return now;
}

// What the inline time() and every _time64() call go through.
__time64_t(__cdecl* __imp__time64)(__time64_t*) = KitTime64;

void __cdecl srand(unsigned int seed)
{
    kit::SeedRandom(seed);
}

int __cdecl rand(void)
{
    return kit::NextRandom();
}

float __cdecl sinf(float x)
{
    return kit::Sinf(x);
}

float __cdecl cosf(float x)
{
    return kit::Cosf(x);
}

}
