// The page's output: the kit's frame buffer, whose bytes the page's 2D
// canvas takes as they are (kit::PixelOrder::Rgba), and the boxes each
// frame changed. The page's script paces the run and reports resizes and
// the user's return; nothing here blocks.
#pragma once

#include <memory>

#include "host/core/Output.h"

namespace host {

class WebOutput final : public Output {
public:
    WebOutput(int32 width, int32 height, bool antialias);

    bool Open(std::string* error) override;
    kit::FrameBuffer& Buffer() override { return *fBuffer; }
    kit::RetraceSource* Retrace() override { return nullptr; }
    bool Present(const kit::DirtyRegion& dirty, std::string* error) override;
    OutputEvents Poll() override;
    bool Close(std::string*) override { return true; }

    // From the page: the canvas is now width x height device pixels; the
    // next poll says so. Resize applies it at once, for a run that draws no
    // more frames.
    void RequestResize(int32 width, int32 height);
    bool Resize(int32 width, int32 height);
    void RequestQuit() { fQuit = true; }

    // What the page copies to its canvas after TakeShown: the boxes (left,
    // top, width, height) shown since the last TakeShown, of the picture
    // Pixels() holds, rows Stride() bytes apart.
    const unsigned char* Pixels() { return fBuffer->Data(); }
    int32 Stride() const { return fBuffer->Stride(); }
    const int32* Boxes() const { return fBoxes; }
    int TakeShown();

private:
    int32 fWidth;
    int32 fHeight;
    bool fAntialias;
    std::unique_ptr<kit::FrameBuffer> fBuffer;
    kit::DirtyRegion fShown;
    int32 fBoxes[4 * kit::DirtyRegion::kMaxBoxes];
    bool fResize = false;
    int32 fNewWidth = 0;
    int32 fNewHeight = 0;
    bool fQuit = false;
};

}  // namespace host
