/*
 * Hands out due times one period apart, so that small delays do not add up; Pacer derives its
 * period from a frame rate.
 */
#include "host/core/Timing.h"

namespace host {

Schedule::Schedule(long long period, Start start)
    : fPeriod(period < 1 ? 1 : period), fStart(start)
{
}

long long Schedule::Advance(long long now)
{
    if (fStart == Start::AtOnce) {
        if (fNext == 0 || fNext < now - fPeriod)
            fNext = now;
        const long long due = fNext;
        fNext += fPeriod;
        return due;
    }
    if (fNext == 0)
        fNext = now + fPeriod;
    else
        fNext += fPeriod;
    // After a long stall, skip the missed moments instead of racing them.
    if (fNext < now)
        fNext = now + fPeriod - (now - fNext) % fPeriod;
    // With period 10, fNext 100 and now 137, fNext becomes 110, then 137 + 10 - 7 = 140, still on
    // the grid.
    return fNext;
}

Pacer::Pacer(double rate)
    : fRate(rate), fSchedule((long long)(1e9 / rate), Schedule::Start::OnePeriodOn)
{
}

status_t Pacer::Wait()
{
    fSchedule.Wait();
    return B_OK;
}

}  // namespace host
