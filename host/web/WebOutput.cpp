#include "host/web/WebOutput.h"

#include "kit/Backend.h"

namespace host {

WebOutput::WebOutput(int32 width, int32 height, bool antialias)
    : BufferOutput(width, height, antialias)
{
}

bool WebOutput::Open(std::string* error)
{
    if (!BufferOutput::Open(error))
        return false;
    if (fBuffer->Order() != kit::PixelOrder::Rgba) {
        fBuffer.reset();
        *error = "the frame buffer is not in the canvas's order";
        return false;
    }
    // A new canvas is black, as a new frame buffer is: the first frame
    // shows only what it drew.
    fBuffer->TakeDirty();
    return true;
}

bool WebOutput::Present(const kit::DirtyRegion& dirty, std::string*)
{
    // Only noted: the page puts the boxes on its canvas when it takes them,
    // from the picture as it is then.
    for (const kit::PixelBox& whole : dirty) {
        kit::PixelBox box = whole.Within(fBuffer->Width(), fBuffer->Height());
        if (!box.Empty())
            fShown.Include(box);
    }
    return true;
}

bool WebOutput::Resize(int32 width, int32 height)
{
    if (!ResizeNow(width, height))
        return false;
    return Present(fBuffer->TakeDirty(), nullptr);
}

int WebOutput::TakeShown()
{
    const int32 width = fBuffer->Width();
    const int32 height = fBuffer->Height();
    int count = 0;
    for (const kit::PixelBox& whole : fShown) {
        const kit::PixelBox box = whole.Within(width, height);
        if (box.Empty())
            continue;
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
