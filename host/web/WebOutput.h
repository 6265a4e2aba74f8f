// The page's output: the kit's frame buffer, whose bytes the page's 2D
// canvas takes as they are (kit::PixelOrder::Rgba), and the boxes each
// frame changed. The page's script paces the run and reports resizes and
// the user's return; nothing here blocks.
#pragma once

#include <memory>

#include "host/core/BufferOutput.h"

namespace host {

class WebOutput final : public BufferOutput {
public:
    WebOutput(int32 width, int32 height, bool antialias);

    bool Open(std::string* error) override;
    bool Present(const kit::DirtyRegion& dirty, std::string* error) override;

    // From the page: the canvas is now width x height device pixels. A
    // running saver follows on its next frame (RequestResize); Resize
    // applies it at once, for a run that draws no more frames.
    bool Resize(int32 width, int32 height);

    // What the page copies to its canvas after TakeShown: the boxes (left,
    // top, width, height) shown since the last TakeShown, of the picture
    // Pixels() holds, rows Stride() bytes apart.
    const unsigned char* Pixels() { return fBuffer->Data(); }
    int32 Stride() const { return fBuffer->Stride(); }
    const int32* Boxes() const { return fBoxes; }
    int TakeShown();

private:
    kit::DirtyRegion fShown;
    int32 fBoxes[4 * kit::DirtyRegion::kMaxBoxes];
};

}  // namespace host
