// The Linux side of the host's time (host/core/Timing.h), and the other clocks
// outputs read.
#pragma once

#include <time.h>

#include "host/core/Timing.h"

namespace host {

// Nanoseconds on the given clock (CLOCK_REALTIME, a compositor's clock).
long long ClockNanoseconds(clockid_t clock);

}  // namespace host
