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

Pacer::Pacer(double rate) : fRate(rate), fPeriod((long long)(1e9 / rate))
{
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
    long long next = Advance();
    timespec due = {time_t(next / 1000000000LL), long(next % 1000000000LL)};
    // A signal ends the wait early, so that a stop request is seen at once.
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr);
    return B_OK;
}

}  // namespace host
