// The system library every module names as needed. On Linux the C library
// provides almost all of it; what is left here is the wall clock, which the
// host can shift or fix. The host names this library before the C library,
// so its time() is the one a module's calls reach.
#include "kit/Clock.h"

#include <time.h>

#include <atomic>

namespace kit {

namespace {

std::atomic<int64_t> sOffset{0};
std::atomic<bool> sFixed{false};
std::atomic<int64_t> sFixedValue{0};
std::atomic<bool> sSet{false};

int64_t RealSeconds()
{
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec;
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

extern "C" __attribute__((visibility("default"))) time_t time(time_t* out)
{
    time_t now = time_t(kit::ClockNow());
    if (out != nullptr)
        *out = now;
    return now;
}
