// What BScreen::WaitForRetrace waits on; the host installs one per output.
#pragma once

#include <SupportDefs.h>

namespace kit {

class RetraceSource {
public:
    virtual ~RetraceSource();
    // Blocks until the next vertical retrace of the main screen.
    virtual status_t Wait() = 0;
};

// The current saver context's; nullptr: no pacing, WaitForRetrace returns
// at once.
void SetRetraceSource(RetraceSource* source);
RetraceSource* GetRetraceSource();

}  // namespace kit
