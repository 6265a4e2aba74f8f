/*
 * Connects a screen's retrace wait to the source held in the current saver context, so savers
 * sharing a process are paced separately.
 */
#include <Screen.h>

#include "kit/Context.h"
#include "kit/RetraceSource.h"
#include "kit/Trace.h"

namespace kit {

RetraceSource::~RetraceSource()
{
}

void SetRetraceSource(RetraceSource* source)
{
    CurrentContext().retrace = source;
}

RetraceSource* GetRetraceSource()
{
    return CurrentContext().retrace;
}

}  // namespace kit

// Cheap enough to make every frame: no round trip to any server.
BScreen::BScreen(screen_id id) : fId(id)
{
}

BScreen::~BScreen()
{
}

bool BScreen::IsValid()
{
    return fId.id == B_MAIN_SCREEN_ID.id;
}

status_t BScreen::WaitForRetrace()
{
    // Recorded before the validity check, so a call on an invalid screen still appears in the
    // trace.
    if (kit::Trace* trace = kit::Trace::Active())
        trace->WaitForRetrace();
    if (!IsValid())
        return B_ERROR;
    kit::RetraceSource* source = kit::GetRetraceSource();
    return source != nullptr ? source->Wait() : B_OK;
}
