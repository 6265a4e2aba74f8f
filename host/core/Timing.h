// The host's own time: a monotonic clock, a wait until a moment on it, and
// schedules of moments a period apart. Each platform's host supplies the
// clock and the wait in its Clocks.cpp (host/linux/, host/win/, host/web/);
// the module's wall clock is another matter (kit/Clock.h).
#pragma once

#include "kit/RetraceSource.h"

namespace host {

// Nanoseconds on a clock that never jumps.
long long MonotonicNanoseconds();

// Waits until the monotonic clock reads due; a signal ends the wait early,
// so that a stop request is seen at once.
void SleepUntil(long long due);

// Moments a fixed period apart on the monotonic clock, on an absolute
// schedule: waits on it neither drift nor bunch up after a slow frame.
class Schedule {
public:
    enum class Start {
        // The first moment is the first call's; after a stall of more than a
        // period the schedule starts again from then.
        AtOnce,
        // The first moment is a period after the first call; after a stall
        // the missed moments are skipped, the schedule keeps its phase.
        OnePeriodOn,
    };

    Schedule(long long period, Start start);

    // The next moment due, given the time now, moving the schedule on by one
    // period.
    long long Advance(long long now);
    // Sleeps until the next moment.
    void Wait() { SleepUntil(Advance(MonotonicNanoseconds())); }
    long long Period() const { return fPeriod; }

private:
    long long fPeriod;  // nanoseconds, at least 1
    Start fStart;
    long long fNext = 0;
};

// A retrace wait at a fixed rate: retraces are due at start + k / rate.
class Pacer final : public kit::RetraceSource {
public:
    explicit Pacer(double rate);
    status_t Wait() override;
    // When the next retrace is due (monotonic nanoseconds), moving the
    // schedule on by one period.
    long long Advance() { return fSchedule.Advance(MonotonicNanoseconds()); }
    double Rate() const { return fRate; }

private:
    double fRate;
    Schedule fSchedule;
};

}  // namespace host
