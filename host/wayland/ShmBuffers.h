// The pixels a Wayland surface shows: a few wl_shm buffers, each in shared
// memory of its own, which the frame buffer draws into in place. The
// compositor reads a buffer until it releases it, so each frame is drawn
// into a free one; a buffer that sat out some frames lacks what they drew,
// so each keeps the region it is missing, and only that is copied into it,
// from the buffer shown last, before it is drawn into again.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kit/FrameBuffer.h"

struct wl_buffer;
struct wl_shm;

namespace host {

class ShmBuffers final : public kit::PixelStore {
public:
    // Shared buffers at most; past that, frames are drawn into plain memory
    // until the compositor gives one back.
    static constexpr int kMaxBuffers = 4;

    struct Buffer;

    // shm nullptr: plain memory and no wl_buffer (for tests).
    explicit ShmBuffers(wl_shm* shm);
    ~ShmBuffers() override;
    ShmBuffers(const ShmBuffers&) = delete;
    ShmBuffers& operator=(const ShmBuffers&) = delete;

    // A new set of buffers of this size, the first drawn into now; the old
    // set stays until its memory is released (a resize copies from it).
    // nullptr, with Problem() saying why, when none can be made.
    unsigned char* Allocate(int32 width, int32 height, int32 stride) override;
    void Release(unsigned char* pixels) override;
    // Where the next frame is drawn, chosen when it starts (see Shown).
    unsigned char* Writable() override;
    // Why the last choice had to draw on in a buffer the compositor holds,
    // once; empty when it did not.
    std::string TakeWritableProblem();
    const std::string& Problem() const { return fProblem; }

    int32 Width() const { return fWidth; }
    int32 Height() const { return fHeight; }
    int32 Stride() const { return fWidth * 4; }

    // The buffer drawn into now; nullptr before Allocate.
    Buffer* Current() const { return fCurrent; }
    // Frames are drawn elsewhere (the frame buffer could not take our
    // memory): pixels, width x height rows width * 4 bytes apart, are
    // copied from, and never written.
    void Adopt(unsigned char* pixels, int32 width, int32 height);

    // What was drawn into the current buffer since the last call.
    void Drew(const kit::DirtyRegion& region);

    // The buffer that shows the current picture: the current one, or where
    // that is plain memory, a free shared one brought up to date from it;
    // nullptr when every shared buffer is held (error empty) or memory for
    // a new one cannot be had (error says why).
    Buffer* ToShow(std::string* error);

    // Saves what lies under box of buffer, to be put back before the buffer
    // is drawn into or copied from again, and gives the box's first pixel.
    unsigned char* Overlay(Buffer* buffer, const kit::PixelBox& box);

    // buffer went to the compositor: it is busy until released, and the
    // next frame is drawn into a free buffer (or a new one, or plain memory)
    // brought up to date from it. The pixels drawn into next; nullptr, with
    // error, when no memory for them can be had. Where buffer is the one
    // drawn into, that choice waits for the next frame's first drawing
    // (Writable): a compositor that has given buffer back by then (one that
    // copies what it is sent) has it drawn into again, with nothing to copy.
    unsigned char* Shown(Buffer* buffer, std::string* error);

    static wl_buffer* Handle(Buffer* buffer);
    static unsigned char* Pixels(Buffer* buffer);
    // For tests without a compositor: the compositor gave buffer back.
    static void GiveBack(Buffer* buffer);
    static bool Busy(const Buffer* buffer);

    // Pixels copied between buffers so far.
    int64 Copied() const { return fCopied; }
    // Memory the buffers hold now.
    size_t Bytes() const;
    int Count() const { return int(fBuffers.size()); }

private:
    std::unique_ptr<Buffer> Make(bool shared, std::string* error);
    Buffer* Add(bool shared, std::string* error);
    Buffer* FreeShared() const;
    // Moves drawing off shown, which the compositor holds, into a free
    // buffer brought up to date from it; nullptr, with error, when none.
    Buffer* MoveOff(Buffer* shown, std::string* error);
    // Brings to up to date from the picture from holds.
    void CatchUp(Buffer* to, Buffer* from);

    wl_shm* fShm;
    int32 fWidth = 0;
    int32 fHeight = 0;
    int64 fCopied = 0;
    std::string fProblem;
    std::vector<std::unique_ptr<Buffer>> fBuffers;
    std::vector<std::unique_ptr<Buffer>> fRetired;  // the set before a resize
    int32 fRetiredWidth = 0;
    int32 fRetiredHeight = 0;
    Buffer* fCurrent = nullptr;
    bool fPinned = false;  // drawn into memory that is not ours
    bool fDeferred = false;  // fCurrent was shown; drawing may move off it
    std::string fWritableProblem;
};

}  // namespace host
