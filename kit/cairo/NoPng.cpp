// The cairo backend's PNG writer where the build's cairo has none (the page,
// the .scr: their runs are shown, not saved). It reports, and writes nothing.
#include "kit/Backend.h"

namespace kit {

bool WritePng(FrameBuffer&, std::FILE*, std::string* error)
{
    if (error != nullptr)
        *error = "this build writes no PNG";
    return false;
}

}  // namespace kit
