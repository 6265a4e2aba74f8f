/*
 * Spaces frames on a fixed grid of monotonic times. Wait takes the next due moment from Advance,
 * then sleeps until it, so time spent drawing shortens the sleep.
 */
#include "host/Pacer.h"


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

Pacer::Pacer(double rate) : fRate(rate), fPeriod((long long)(1e9 / rate))
{
    // A rate above 1e9 truncates to a period of 0, which Advance would divide by.
    if (fPeriod < 1)
        fPeriod = 1;
}

long long Pacer::Advance()
{
    long long now = MonotonicNanoseconds();
    if (fNext == 0)
        fNext = now + fPeriod;
    else
        fNext += fPeriod;
    // After a long stall, skip the missed retraces instead of racing them.
    if (fNext < now)
        fNext = now + fPeriod - (now - fNext) % fPeriod;
    return fNext;
}

status_t Pacer::Wait()
{
    // A signal can end the sleep early; the schedule has moved on regardless.
    SleepUntil(Advance());
    return B_OK;
}

}  // namespace host
