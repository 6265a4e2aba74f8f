// No display: frames go to a frame buffer, written as PNG when the run ends.
#pragma once

#include <memory>
#include <string>

#include "tools/AtomicFile.h"
#include "host/core/BufferOutput.h"
#include "host/linux/Clocks.h"

namespace host {

class HeadlessOutput final : public BufferOutput {
public:
    // png may be empty (no image); rate 0 means no pacing.
    HeadlessOutput(int32 width, int32 height, bool antialias, const std::string& png,
                   double rate);

    bool Open(std::string* error) override;
    kit::RetraceSource* Retrace() override { return fPacer.get(); }
    bool Present(const kit::DirtyRegion& dirty, std::string* error) override;
    double FrameRate() const override { return fPacer ? fPacer->Rate() : 0; }
    OutputEvents Poll() override;
    bool Close(std::string* error) override;

private:
    std::string fPng;
    std::unique_ptr<Pacer> fPacer;
    files::AtomicFile fFile;
};

}  // namespace host
