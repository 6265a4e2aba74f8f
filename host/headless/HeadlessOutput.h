// No display: frames go to a frame buffer, written as PNG when the run ends.
#pragma once

#include <memory>
#include <string>

#include "tools/AtomicFile.h"
#include "host/core/Output.h"
#include "host/linux/Clocks.h"

namespace host {

class HeadlessOutput final : public Output {
public:
    // png may be empty (no image); rate 0 means no pacing.
    HeadlessOutput(int32 width, int32 height, bool antialias, const std::string& png,
                   double rate);

    bool Open(std::string* error) override;
    kit::FrameBuffer& Buffer() override { return *fTarget; }
    kit::RetraceSource* Retrace() override { return fPacer.get(); }
    bool Present(const kit::DirtyRegion& dirty, std::string* error) override;
    double FrameRate() const override { return fPacer ? fPacer->Rate() : 0; }
    OutputEvents Poll() override;
    bool Close(std::string* error) override;

private:
    int32 fWidth;
    int32 fHeight;
    bool fAntialias;
    std::string fPng;
    std::unique_ptr<Pacer> fPacer;
    std::unique_ptr<kit::FrameBuffer> fTarget;
    files::AtomicFile fFile;
};

}  // namespace host
