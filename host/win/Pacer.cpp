#include "host/win/Pacer.h"

#include <mmsystem.h>

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace scr {

Pacer::Pacer(double hertz)
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    fFrequency = frequency.QuadPart;
    fPeriod = LONGLONG(double(fFrequency) / hertz + 0.5);
    fPeriodSet = timeBeginPeriod(1) == TIMERR_NOERROR;
    // Older systems know no high-resolution timers; the 1 ms period above
    // makes a plain one close enough.
    fTimer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                    TIMER_ALL_ACCESS);
    if (fTimer == nullptr)
        fTimer = CreateWaitableTimerW(nullptr, FALSE, nullptr);
}

Pacer::~Pacer()
{
    if (fTimer != nullptr)
        CloseHandle(fTimer);
    if (fPeriodSet)
        timeEndPeriod(1);
}

void Pacer::Arm()
{
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    const LONGLONG now = counter.QuadPart;
    if (fNext == 0)
        fNext = now;
    fNext += fPeriod;
    if (fNext <= now)
        fNext += ((now - fNext) / fPeriod + 1) * fPeriod;
    // Relative due time in 100 ns units (negative), from the counter's
    // absolute schedule: immune to changes of the wall clock.
    LARGE_INTEGER due;
    due.QuadPart = -((fNext - now) * 10000000LL / fFrequency);
    if (due.QuadPart == 0)
        due.QuadPart = -1;
    SetWaitableTimer(fTimer, &due, 0, nullptr, nullptr, FALSE);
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
