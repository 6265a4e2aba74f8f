/*
 * Keeps the wanted size and the quit wish that callers set from outside until the run loop polls
 * for them. A request changes only the recorded size; the pixels keep their old size until the
 * poller resizes the buffer.
 */
#include "host/core/BufferOutput.h"

#include "kit/Backend.h"

namespace host {

BufferOutput::BufferOutput(int32 width, int32 height, bool antialias)
    : fWidth(width), fHeight(height), fAntialias(antialias)
{
}

bool BufferOutput::Open(std::string* error)
{
    fBuffer = kit::MakeFrameBuffer(fWidth, fHeight, fAntialias);
    if (!fBuffer->Ok()) {
        *error = "cannot make a " + std::to_string(fWidth) + "x" + std::to_string(fHeight) +
                 " frame buffer";
        return false;
    }
    return true;
}

bool BufferOutput::IsOpen() const
{
    // A failed Open leaves fBuffer set, so the pointer alone does not prove success.
    return fBuffer != nullptr && fBuffer->Ok();
}

OutputEvents BufferOutput::Poll()
{
    OutputEvents events;
    events.quit = fQuit;
    // Requests made between two polls merge into one event with the last size.
    if (fResizeAsked) {
        events.resized = true;
        events.width = fWidth;
        events.height = fHeight;
        fResizeAsked = false;
    }
    return events;
}

void BufferOutput::RequestResize(int32 width, int32 height)
{
    fWidth = width;
    fHeight = height;
    fResizeAsked = true;
}

bool BufferOutput::ResizeNow(int32 width, int32 height)
{
    fWidth = width;
    fHeight = height;
    fResizeAsked = false;
    return fBuffer->Resize(width, height);
}

}  // namespace host
