#include "host/win/FrameTimer.h"

#include <mmsystem.h>

#include <algorithm>

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace scr {

FrameTimer::FrameTimer(double hertz)
    : fSchedule((long long)(1e9 / hertz + 0.5), host::Schedule::Start::OnePeriodOn)
{
    fPeriodSet = timeBeginPeriod(1) == TIMERR_NOERROR;
    // Older systems know no high-resolution timers; the 1 ms period above
    // makes a plain one close enough.
    fTimer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                    TIMER_ALL_ACCESS);
    if (fTimer == nullptr)
        fTimer = CreateWaitableTimerW(nullptr, FALSE, nullptr);
}

FrameTimer::~FrameTimer()
{
    if (fTimer != nullptr)
        CloseHandle(fTimer);
    if (fPeriodSet)
        timeEndPeriod(1);
}

void FrameTimer::Arm()
{
    const long long now = host::MonotonicNanoseconds();
    const long long due = fSchedule.Advance(now);
    // Relative due time in 100 ns units (negative), from the performance
    // counter's absolute schedule: immune to changes of the wall clock.
    LARGE_INTEGER relative;
    relative.QuadPart = -std::max(1LL, (due - now) / 100);
    SetWaitableTimer(fTimer, &relative, 0, nullptr, nullptr, FALSE);
}

double DisplayHertz()
{
    DEVMODEW mode = {};
    mode.dmSize = sizeof mode;
    if (EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &mode) && mode.dmDisplayFrequency > 1)
        return double(mode.dmDisplayFrequency);
    return 60.0;
}

}  // namespace scr
