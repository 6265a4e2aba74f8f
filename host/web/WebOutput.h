// The page's output: the kit's frame buffer, with each frame's changed
// boxes copied once, as RGBA rows packed box after box, for the page's 2D
// canvas. The page's script paces the
// run and reports resizes and the user's return; nothing here blocks.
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
    // top, width, height) shown since the last TakeShown, and their RGBA
    // pixels, each box's rows in turn, box after box. -2 when there is no
    // memory for them.
    unsigned char* Pixels() { return fRgba.get(); }
    const int32* Boxes() const { return fBoxes; }
    int TakeShown();

private:
    struct Free {
        void operator()(unsigned char* p) const;
    };
    std::unique_ptr<unsigned char[], Free> fRgba;
    size_t fRgbaSize = 0;
    kit::DirtyRegion fShown;
    int32 fBoxes[4 * kit::DirtyRegion::kMaxBoxes];
};

}  // namespace host
