// The wall clock that modules read through time(). The host may set it
// ahead (one saver per monitor, each with its own picture) or fix it (a run
// that can be repeated exactly); nothing else the host measures uses it.
#pragma once

#include <cstdint>

namespace kit {

// The real clock plus seconds.
void SetClockOffset(int64_t seconds);
// Always shows seconds, plus the offset.
void FixClock(int64_t seconds);
// Back to the real clock.
void ResetClock();
// True when the clock was shifted or fixed, i.e. not the real one.
bool ClockIsSet();
// What time() shows now.
int64_t ClockNow();

}  // namespace kit
