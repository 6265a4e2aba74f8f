// The frames-per-second readout. It is laid over the pixels sent to the
// display, never drawn into the saver's frame buffer, which the saver does
// not clear: a readout drawn there would stay in its trails.
#pragma once

#include <string>

#include "kit/FrameBuffer.h"

namespace host {

class FpsMeter {
public:
    // Counts a frame shown at now (monotonic nanoseconds); true when the
    // readout changed, which happens once a second.
    bool Count(long long now);
    const std::string& Text() const { return fText; }

    // Where the readout goes on an image of width x height; empty when it
    // does not fit.
    kit::PixelBox Box(int32 width, int32 height) const;

    // Lays the readout over a copy of the box's pixels: 0xAARRGGBB words,
    // Box().Width() by Box().Height(), rows stride bytes apart.
    void Draw(unsigned char* pixels, int stride, int32 width, int32 height) const;

private:
    long long fStart = 0;
    int fFrames = 0;
    std::string fText = "-- fps";
};

}  // namespace host
