// The system library every module names as needed. On Linux the C library
// provides almost all of it; what is left here is what must read the same
// on every platform and belongs to the saver being called: the wall clock
// (which the host can shift or fix) and the random numbers. The host names
// this library before the C library, so these are the ones a module reaches.
#include <stdlib.h>
#include <time.h>

#include "kit/Context.h"
#include "kit/Trig.h"

namespace kit {

int64_t RealSeconds()
{
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec;
}

}  // namespace kit

extern "C" __attribute__((visibility("default"))) time_t time(time_t* out)
{
    time_t now = time_t(kit::ClockNow());
    if (out != nullptr)
        *out = now;
    return now;
}

extern "C" __attribute__((visibility("default"))) void srand(unsigned int seed)
{
    kit::SeedRandom(seed);
}

extern "C" __attribute__((visibility("default"))) int rand(void)
{
    return kit::NextRandom();
}

// C libraries round these differently in the last place; the kit's are the
// same everywhere. sincosf is what compilers make of a sinf and a cosf of
// the same angle.
extern "C" __attribute__((visibility("default"))) float sinf(float x)
{
    return kit::Sinf(x);
}

extern "C" __attribute__((visibility("default"))) float cosf(float x)
{
    return kit::Cosf(x);
}

extern "C" __attribute__((visibility("default"))) void sincosf(float x, float* s, float* c)
{
    *s = kit::Sinf(x);
    *c = kit::Cosf(x);
}
