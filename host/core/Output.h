// Where a run is shown: a headless frame buffer, a window, the root window.
// The run loop only opens, presents, polls and closes; it never draws.
#pragma once

#include <string>

#include "kit/RetraceSource.h"
#include "kit/FrameBuffer.h"

namespace host {

struct OutputEvents {
    bool quit = false;       // the user or a signal asked to stop
    bool left = false;       // the output is gone (unplugged): a run of several goes on
    bool resized = false;    // the view is now width x height
    int32 width = 0;
    int32 height = 0;
    bool failed = false;     // the display went away; error says why
    int status = 1;          // exit status when failed (2: the window given went away)
    std::string error;
};

class Output {
public:
    virtual ~Output();

    // Makes the frame buffer; false with a one-line reason.
    virtual bool Open(std::string* error) = 0;
    // The frame buffer: the pixels shown, and what the settings panel paints.
    virtual kit::FrameBuffer& Buffer() = 0;
    // What WaitForRetrace waits on while this output runs; nullptr: no wait.
    virtual kit::RetraceSource* Retrace() = 0;
    // Shows what changed after a frame (dirty is in frame-buffer pixels).
    virtual bool Present(const kit::DirtyRegion& dirty, std::string* error) = 0;
    // What the saver draws into, its size and what a frame changed there:
    // the frame buffer, unless the output has the saver drawn elsewhere
    // (by the X server). The settings panel always paints the frame buffer.
    virtual kit::DrawTarget& Canvas() { return Buffer(); }
    virtual int32 CanvasWidth() { return Buffer().Width(); }
    virtual int32 CanvasHeight() { return Buffer().Height(); }
    virtual bool ResizeCanvas(int32 width, int32 height) { return Buffer().Resize(width, height); }
    virtual kit::DirtyRegion TakeDirty() { return Buffer().TakeDirty(); }
    // Seconds the clock of a saver shown here runs ahead, once open: savers
    // on different monitors, started in the same second, seed apart.
    virtual int64 ClockAhead() const { return 0; }
    // The pace of the run in frames per second, once open; 0 when unknown.
    virtual double FrameRate() const { return 0; }
    // Events since the last poll; never blocks.
    virtual OutputEvents Poll() = 0;
    // Ends the output; headless writes its files here. False with a reason.
    // An output destroyed without Close writes nothing.
    virtual bool Close(std::string* error) = 0;
};

}  // namespace host
