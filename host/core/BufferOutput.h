// An output that is the kit's frame buffer and what its host tells it from
// outside: a new size, the user's wish to stop. Poll passes them on; nothing
// here waits or shows. Each output made on it shows the buffer its own way
// (Present): headless keeps it for its PNG, the page notes the boxes its
// script copies, the .scr blits them to its window.
#pragma once

#include <memory>
#include <string>

#include "host/core/Output.h"

namespace host {

class BufferOutput : public Output {
public:
    // The frame buffer is made width x height on Open.
    BufferOutput(int32 width, int32 height, bool antialias);

    // Makes the frame buffer; false with a one-line reason.
    bool Open(std::string* error) override;
    kit::FrameBuffer& Buffer() override { return *fBuffer; }
    kit::RetraceSource* Retrace() override { return nullptr; }
    // The resize asked for since the last poll, once; quit once asked.
    OutputEvents Poll() override;
    bool Close(std::string*) override { return true; }

    // The view is to be width x height: the next poll says so.
    void RequestResize(int32 width, int32 height);
    // Every poll from now on says quit.
    void RequestQuit() { fQuit = true; }
    // True once Open has made the frame buffer.
    bool IsOpen() const;

protected:
    // The size last asked for: the first, or the last RequestResize's.
    int32 AskedWidth() const { return fWidth; }
    int32 AskedHeight() const { return fHeight; }
    // Resizes the frame buffer at once, for a run that polls no more; a
    // resize asked for before is dropped.
    bool ResizeNow(int32 width, int32 height);

    // What Buffer() gives, made by Open; a Present reads it.
    std::unique_ptr<kit::FrameBuffer> fBuffer;

private:
    int32 fWidth;
    int32 fHeight;
    bool fAntialias;
    bool fResizeAsked = false;
    bool fQuit = false;
};

}  // namespace host
