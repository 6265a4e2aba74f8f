// The wait every display output makes for its events: read what comes until
// done() or the deadline, waking at least every 100 ms so that a stop signal
// slipping in between a check and the wait is still seen soon.
#pragma once

#include <algorithm>

#include "host/linux/Clocks.h"
#include "host/linux/Signals.h"

namespace host {

// read(timeout): takes in and handles the events there, first waiting up
// to timeout nanoseconds (0: not at all) for some to come; false once the
// connection is gone. done(): the wait's own end.
template <typename Read, typename Done>
void PumpEvents(long long deadline, Read read, Done done)
{
    const long long kWakeUp = 100 * 1000000LL;
    long long wait = 0;
    for (;;) {
        if (!read(wait) || StopRequested() || done())
            return;
        long long now = MonotonicNanoseconds();
        if (now >= deadline)
            return;
        wait = std::min(deadline - now, kWakeUp);
    }
}

}  // namespace host
