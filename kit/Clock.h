// The wall clock that a saver reads through time(). The host may set it
// ahead (one saver per monitor, each with its own picture) or fix it (a run
// that can be repeated exactly); nothing else the host measures uses it.
#pragma once

#include <cstdint>

namespace kit {

// Seconds since 1970 on the system's real-time clock; each platform's
// binding supplies it.
int64_t RealSeconds();

struct ClockSetting {
    int64_t offset = 0;   // added to what the clock shows
    bool fixed = false;   // stands still at value (plus offset)
    int64_t value = 0;

    static ClockSetting Fixed(int64_t seconds) { return ClockSetting{0, true, seconds}; }

    // True when this is not the real clock.
    bool IsSet() const { return fixed || offset != 0; }
    int64_t Now() const { return (fixed ? value : RealSeconds()) + offset; }
};

// What time() shows now in the current saver context, and whether that is
// not the real clock.
bool ClockIsSet();
int64_t ClockNow();

}  // namespace kit
