// The wall clock a module reads with time(), on Windows. MinGW's time() is an
// inline call through the import slot __imp__time64, so the kit fills that
// slot itself: the module's calls reach this clock, which the host can shift
// (one saver per monitor) or fix (a run that repeats exactly).
#include "kit/Clock.h"

#include <windows.h>

#include <atomic>
#include <ctime>

namespace kit {

namespace {

std::atomic<int64_t> sOffset{0};
std::atomic<bool> sFixed{false};
std::atomic<int64_t> sFixedValue{0};
std::atomic<bool> sSet{false};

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
    return (sFixed ? sFixedValue.load() : RealSeconds()) + sOffset.load();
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

}
