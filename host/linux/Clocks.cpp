/*
 * Reads a POSIX clock as one count of nanoseconds and sleeps to an absolute moment, so time lost
 * before the sleep adds nothing.
 */
#include "host/linux/Clocks.h"

namespace host {

long long ClockNanoseconds(clockid_t clock)
{
    timespec now;
    clock_gettime(clock, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

long long MonotonicNanoseconds()
{
    return ClockNanoseconds(CLOCK_MONOTONIC);
}

void SleepUntil(long long due)
{
    timespec at = {time_t(due / 1000000000LL), long(due % 1000000000LL)};
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr);
}

}  // namespace host
