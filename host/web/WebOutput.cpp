/*
 * Converts the frame buffer's changed boxes into an RGBA copy and remembers those boxes until the
 * page collects them. Open comes first, since it makes the buffer that Present and Resize work on.
 * Present adds to fShown, and TakeShown flattens it into integers and empties it. A new size
 * either waits in RequestResize for Poll to report, or is applied and presented by Resize.
 */
#include "host/web/WebOutput.h"

#include "kit/Backend.h"

namespace host {

WebOutput::WebOutput(int32 width, int32 height, bool antialias)
    : fWidth(width), fHeight(height), fAntialias(antialias)
{
}

bool WebOutput::Open(std::string* error)
{
    fBuffer = kit::MakeFrameBuffer(fWidth, fHeight, fAntialias);
    if (!fBuffer->Ok()) {
        *error = "cannot make a " + std::to_string(fWidth) + "x" + std::to_string(fHeight) +
                 " frame buffer";
        return false;
    }
    fRgba.assign(size_t(fWidth) * size_t(fHeight) * 4, 0);
    return true;
}

bool WebOutput::Present(const kit::DirtyRegion& dirty, std::string*)
{
    const int32 width = fBuffer->Width();
    const int32 height = fBuffer->Height();
    // When the byte count differs the copy starts over as zeros, so pixels outside the dirty boxes
    // stay blank until a later box covers them.
    if (size_t(width) * size_t(height) * 4 != fRgba.size())
        fRgba.assign(size_t(width) * size_t(height) * 4, 0);
    const unsigned char* data = fBuffer->Data();
    const int32 stride = fBuffer->Stride();
    for (const kit::PixelBox& whole : dirty) {
        kit::PixelBox box = whole.Within(width, height);
        if (box.Empty())
            continue;
        for (int32 y = box.top; y <= box.bottom; y++) {
            // Source rows lie stride bytes apart, while the copy's rows follow each other without
            // padding.
            const uint32_t* from = reinterpret_cast<const uint32_t*>(data + size_t(y) * stride);
            unsigned char* to = fRgba.data() + (size_t(y) * width + box.left) * 4;
            for (int32 x = box.left; x <= box.right; x++, to += 4) {
                const uint32_t word = from[x];
                // Red sits in bits 16 to 23, so 0x00336699 becomes the bytes 33 66 99 ff. The
                // word's top byte is dropped and the pixel made opaque.
                to[0] = (unsigned char)(word >> 16);
                to[1] = (unsigned char)(word >> 8);
                to[2] = (unsigned char)word;
                to[3] = 0xff;
            }
        }
        fShown.Include(box);
    }
    return true;
}

OutputEvents WebOutput::Poll()
{
    OutputEvents events;
    events.quit = fQuit;
    if (fResize) {
        events.resized = true;
        events.width = fNewWidth;
        events.height = fNewHeight;
        fResize = false;
    }
    return events;
}

void WebOutput::RequestResize(int32 width, int32 height)
{
    fResize = true;
    fNewWidth = width;
    fNewHeight = height;
}

bool WebOutput::Resize(int32 width, int32 height)
{
    // Drops a waiting request, so a later Poll does not report an older size.
    fResize = false;
    if (!fBuffer->Resize(width, height))
        return false;
    return Present(fBuffer->TakeDirty(), nullptr);
}

int WebOutput::TakeShown()
{
    int count = 0;
    for (const kit::PixelBox& box : fShown) {
        // The next call overwrites these from the start.
        fBoxes[count * 4 + 0] = box.left;
        fBoxes[count * 4 + 1] = box.top;
        fBoxes[count * 4 + 2] = box.Width();
        fBoxes[count * 4 + 3] = box.Height();
        count++;
    }
    fShown.Clear();
    return count;
}

}  // namespace host
