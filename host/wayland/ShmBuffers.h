// The pixels a Wayland surface shows: up to three wl_shm buffers, each in
// shared memory of its own, copied from the kit's frame buffer. The
// compositor reads a buffer until it releases it, so each frame goes into a
// free one; a buffer that sat out some frames lacks what they drew, so each
// keeps the region it is missing and only that is copied when it is next
// taken.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kit/FrameBuffer.h"

struct wl_buffer;
struct wl_shm;

namespace host {

class ShmBuffers {
public:
    static constexpr int kMaxBuffers = 3;

    struct Buffer;

    // shm nullptr: plain memory and no wl_buffer (for tests).
    explicit ShmBuffers(wl_shm* shm);
    ~ShmBuffers();
    ShmBuffers(const ShmBuffers&) = delete;
    ShmBuffers& operator=(const ShmBuffers&) = delete;

    // Drops every buffer; the next ones are width x height.
    void Reset(int32 width, int32 height);
    int32 Width() const { return fWidth; }
    int32 Height() const { return fHeight; }

    // Every buffer now lacks region of the source.
    void Miss(const kit::DirtyRegion& region);

    // A free buffer brought up to date with source (rows stride bytes apart,
    // the same size as the buffers) and marked busy until the compositor
    // releases it; nullptr when every buffer is held, with error empty, or
    // when memory for a new one cannot be had, with error saying why.
    Buffer* Take(const unsigned char* source, int32 stride, std::string* error);

    static wl_buffer* Handle(Buffer* buffer);
    static unsigned char* Pixels(Buffer* buffer);
    int32 Stride() const { return fWidth * 4; }
    // Pixels copied into buffers so far.
    int64 Copied() const { return fCopied; }
    // Memory the buffers hold now.
    size_t Bytes() const;
    // For tests without a compositor: the buffer is free again.
    static void Release(Buffer* buffer);

private:
    bool Add(std::string* error);

    wl_shm* fShm;
    int32 fWidth = 0;
    int32 fHeight = 0;
    int64 fCopied = 0;
    std::vector<std::unique_ptr<Buffer>> fBuffers;
};

}  // namespace host
