// Frame pacing: a high-resolution waitable timer, re-armed for each frame on
// an absolute schedule so that late wake-ups do not add up.
#pragma once

#include <windows.h>

namespace scr {

class Pacer {
public:
    explicit Pacer(double hertz);
    ~Pacer();
    Pacer(const Pacer&) = delete;
    Pacer& operator=(const Pacer&) = delete;

    bool Ok() const { return fTimer != nullptr; }
    // Signalled when the next frame is due.
    HANDLE Handle() const { return fTimer; }
    // Arms the timer for the next frame on the schedule; a schedule fallen
    // more than a frame behind skips the frames it missed.
    void Arm();

private:
    HANDLE fTimer = nullptr;
    LONGLONG fFrequency = 1;
    LONGLONG fPeriod = 1;  // counter ticks
    LONGLONG fNext = 0;
    bool fPeriodSet = false;
};

// The refresh rate of the main display, or 60 when it does not say.
double DisplayHertz();

}  // namespace scr
