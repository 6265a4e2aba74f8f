// An output that passes every call on to another, for outputs that only
// watch a run (a recorder, a progress bar) and override what they add to.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "host/core/Output.h"

namespace host {

class ForwardingOutput : public Output {
public:
    explicit ForwardingOutput(std::unique_ptr<Output> inner) : fInner(std::move(inner)) {}

    bool Open(std::string* error) override { return fInner->Open(error); }
    kit::FrameBuffer& Buffer() override { return fInner->Buffer(); }
    kit::RetraceSource* Retrace() override { return fInner->Retrace(); }
    bool Present(const kit::DirtyRegion& dirty, std::string* error) override
    {
        return fInner->Present(dirty, error);
    }
    kit::DrawTarget& Canvas() override { return fInner->Canvas(); }
    int32 CanvasWidth() override { return fInner->CanvasWidth(); }
    int32 CanvasHeight() override { return fInner->CanvasHeight(); }
    bool ResizeCanvas(int32 width, int32 height) override
    {
        return fInner->ResizeCanvas(width, height);
    }
    kit::DirtyRegion TakeDirty() override { return fInner->TakeDirty(); }
    int64 ClockAhead() const override { return fInner->ClockAhead(); }
    double FrameRate() const override { return fInner->FrameRate(); }
    OutputEvents Poll() override { return fInner->Poll(); }
    bool Close(std::string* error) override { return fInner->Close(error); }

protected:
    Output& Inner() { return *fInner; }

private:
    std::unique_ptr<Output> fInner;
};

}  // namespace host
