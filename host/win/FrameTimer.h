// Frame pacing: a high-resolution waitable timer, re-armed for each frame on
// an absolute schedule so that late wake-ups do not add up.
#pragma once

#include <windows.h>

#include "host/core/Timing.h"

namespace scr {

class FrameTimer {
public:
    explicit FrameTimer(double hertz);
    ~FrameTimer();
    FrameTimer(const FrameTimer&) = delete;
    FrameTimer& operator=(const FrameTimer&) = delete;

    bool Ok() const { return fTimer != nullptr; }
    // Signalled when the next frame is due.
    HANDLE Handle() const { return fTimer; }
    // Arms the timer for the next frame on the schedule; a schedule fallen
    // behind skips the frames it missed.
    void Arm();

private:
    HANDLE fTimer = nullptr;
    host::Schedule fSchedule;
    bool fPeriodSet = false;
};

// The refresh rate of the main display, or 60 when it does not say.
double DisplayHertz();

}  // namespace scr
