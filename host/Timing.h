// The host's own time: a monotonic clock and a wait until a moment on it.
// Each platform's host supplies them (Linux: host/Pacer.cpp); the module's
// wall clock is another matter (kit/Clock.h).
#pragma once

namespace host {

// Nanoseconds on a clock that never jumps.
long long MonotonicNanoseconds();

// Waits until the monotonic clock reads due; a signal ends the wait early,
// so that a stop request is seen at once.
void SleepUntil(long long due);

}  // namespace host
