// WaylandDisplay::Pump, a template so that each wait states its own end.
#pragma once

#include <algorithm>

#include "host/Pacer.h"
#include "host/Signals.h"
#include "host/wayland/WaylandDisplay.h"

namespace host {

template <typename Done>
void WaylandDisplay::Pump(long long deadline, Done done)
{
    // Signals are noticed at least this often, even when one slips in
    // between the check and the wait.
    const long long kWakeUp = 100 * 1000000LL;
    long long wait = 0;
    for (;;) {
        if (!ReadOnce(wait) || StopRequested() || fQuit || done())
            return;
        long long now = MonotonicNanoseconds();
        if (now >= deadline)
            return;
        wait = std::min(deadline - now, kWakeUp);
    }
}

}  // namespace host
