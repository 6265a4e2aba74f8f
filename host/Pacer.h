// A retrace wait on an absolute monotonic-clock timer: frames are due at
// start + k / rate, so they neither drift nor bunch up after a slow frame.
#pragma once

#include <time.h>

#include "host/Timing.h"
#include "kit/RetraceSource.h"

namespace host {

class Pacer final : public kit::RetraceSource {
public:
    explicit Pacer(double rate);
    status_t Wait() override;
    // When the next retrace is due (monotonic nanoseconds), moving the
    // schedule on by one period.
    long long Advance();
    double Rate() const { return fRate; }

private:
    double fRate;
    long long fPeriod;  // nanoseconds
    long long fNext = 0;
};

// Nanoseconds on the given clock (CLOCK_REALTIME, a compositor's clock).
long long ClockNanoseconds(clockid_t clock);

}  // namespace host
