#include "host/headless/HeadlessOutput.h"

#include "host/linux/Signals.h"
#include "kit/Backend.h"
#include "tools/Values.h"

namespace host {

HeadlessOutput::HeadlessOutput(int32 width, int32 height, bool antialias,
                               const std::string& png, double rate)
    : BufferOutput(width, height, antialias), fPng(png)
{
    if (rate > 0)
        fPacer = std::make_unique<Pacer>(rate);
}

bool HeadlessOutput::Open(std::string* error)
{
    if (!BufferOutput::Open(error))
        return false;
    // Claimed now, so that a path that cannot be written fails before the run.
    if (!fPng.empty())
        return fFile.Open(fPng, error);
    return true;
}

bool HeadlessOutput::Present(const kit::DirtyRegion&, std::string*)
{
    return true;
}

OutputEvents HeadlessOutput::Poll()
{
    // A stop signal is the user's quit.
    OutputEvents events = BufferOutput::Poll();
    events.quit = events.quit || StopRequested();
    return events;
}

bool HeadlessOutput::Close(std::string* error)
{
    if (fPng.empty())
        return true;
    std::string why;
    if (!kit::WritePng(Buffer(), fFile.File(), &why)) {
        fFile.Discard();
        *error = "cannot write " + rsrc::Printable(fPng) + ": " + why;
        return false;
    }
    // A stop that came while the picture was made: it is not put in place.
    if (StopRequested()) {
        fFile.Discard();
        *error = "stopped";
        return false;
    }
    return fFile.Commit(error);
}

}  // namespace host
