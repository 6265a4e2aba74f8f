// rand() and srand() for the module, ahead of the system library's.
#include <cstdlib>

#include "kit/win/GlibcRandom.h"

namespace {

kit::GlibcRandom sRandom;

}  // namespace

extern "C" {

int __cdecl rand(void)
{
    return sRandom.Next();
}

void __cdecl srand(unsigned int seed)
{
    sRandom.Seed(seed);
}

}
