// The host's time in the browser. The page never blocks: the browser paces
// it, so a wait returns at once.
#include "host/core/Timing.h"

#include <emscripten.h>

namespace host {

long long MonotonicNanoseconds()
{
    return (long long)(emscripten_get_now() * 1e6);
}

void SleepUntil(long long)
{
}

}  // namespace host
