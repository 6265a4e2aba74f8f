// The host's own time on Windows (host/core/Timing.h): the performance counter,
// and a wait on a high-resolution timer.
#include "host/core/Timing.h"

#include <windows.h>

namespace host {

// Puts the performance counter on a nanosecond scale, the same one in which SleepUntil takes its
// due time.
long long MonotonicNanoseconds()
{
    static const LONGLONG frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f.QuadPart;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    // Whole seconds and the remainder are scaled apart, since ticks times 1000000000 would soon
    // overflow: at 10 MHz, 25000000 ticks give 2 s plus 500000000 ns.
    return (long long)(now.QuadPart / frequency * 1000000000LL +
                       now.QuadPart % frequency * 1000000000LL / frequency);
}

void SleepUntil(long long due)
{
    const long long left = due - MonotonicNanoseconds();
    if (left <= 0)
        return;
    HANDLE timer = CreateWaitableTimerW(nullptr, TRUE, nullptr);
    if (timer == nullptr) {
        Sleep(DWORD(left / 1000000));
        return;
    }
    LARGE_INTEGER relative;
    // Negative means relative, in 100 ns units; under 100 ns left gives 0, which fires at once.
    relative.QuadPart = -(left / 100);
    if (SetWaitableTimer(timer, &relative, 0, nullptr, nullptr, FALSE))
        WaitForSingleObject(timer, INFINITE);
    CloseHandle(timer);
}

}  // namespace host
