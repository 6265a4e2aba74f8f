// The frame buffer a host shows: 32-bit pixels a drawing backend paints,
// with the boxes each frame changed, so that a window sends only those.
#pragma once

#include <SupportDefs.h>

#include "kit/DrawTarget.h"

namespace kit {

// A rectangle of whole device pixels, inclusive; empty when right < left.
struct PixelBox {
    int32 left = 0;
    int32 top = 0;
    int32 right = -1;
    int32 bottom = -1;

    bool Empty() const { return right < left || bottom < top; }
    int32 Width() const { return Empty() ? 0 : right - left + 1; }
    int32 Height() const { return Empty() ? 0 : bottom - top + 1; }
    int64 Area() const { return int64(Width()) * Height(); }
    bool Overlaps(const PixelBox& other) const;
    void Include(const PixelBox& other);
    // The part within an image of width x height.
    PixelBox Within(int32 width, int32 height) const;
};

// What a frame drew, as a few boxes: drawing far apart gathers in boxes of
// its own, so two shapes at opposite corners do not make one box spanning
// the screen. Fixed size, so that a frame allocates nothing.
class DirtyRegion {
public:
    static constexpr int kMaxBoxes = 8;

    bool Empty() const { return fCount == 0; }
    int Count() const { return fCount; }
    const PixelBox& operator[](int index) const { return fBoxes[index]; }
    const PixelBox* begin() const { return fBoxes; }
    const PixelBox* end() const { return fBoxes + fCount; }
    PixelBox Bounds() const;
    int64 Area() const;

    void Include(const PixelBox& box);
    void Include(const DirtyRegion& other);
    void Clear() { fCount = 0; }

private:
    void Add(PixelBox box);

    PixelBox fBoxes[kMaxBoxes];
    int fCount = 0;
};

// Where a frame buffer's pixels live when the backend's own memory will not
// do, such as memory shared with a display server.
class PixelStore {
public:
    virtual ~PixelStore();
    // Memory for height rows of stride bytes; nullptr lets the backend allocate.
    virtual unsigned char* Allocate(int32 width, int32 height, int32 stride) = 0;
    // The frame buffer on memory from Allocate is gone.
    virtual void Release(unsigned char* pixels) = 0;
    // Asked before each drawing call: memory the store has moved the picture
    // to since (whole, with the stride of Allocate's), to draw into from now
    // on; nullptr to go on where it is.
    virtual unsigned char* Writable() { return nullptr; }
};

// How a frame buffer's 4-byte pixels hold their channels.
enum class PixelOrder {
    Argb,  // native-endian 0xAARRGGBB words
    Rgba,  // the bytes R, G, B, A, as a browser's canvas takes them
};

// Pixels of 4 bytes in Order() (alpha always 0xff; 0xAARRGGBB words but in
// the browser), rows Stride() bytes apart, drawn aliased as the platform
// draws unless made with antialiasing.
class FrameBuffer : public DrawTarget {
public:
    virtual PixelOrder Order() const { return PixelOrder::Argb; }
    // False when the pixels could not be made (out of memory, bad size).
    virtual bool Ok() const = 0;
    virtual int32 Width() const = 0;
    virtual int32 Height() const = 0;
    // New size; what was drawn stays where it still fits, the rest is black.
    virtual bool Resize(int32 width, int32 height) = 0;
    // Every drawing call so far has landed in these.
    virtual const unsigned char* Data() = 0;
    virtual int32 Stride() const = 0;
    // What was drawn since the last call, and forget it.
    virtual DirtyRegion TakeDirty() = 0;
    // Draws from now on into pixels of the current size, Stride() bytes a
    // row, which the caller has brought up to date with what was drawn so
    // far and keeps until the next Resize: for a host that shows a ring of
    // buffers and draws into whichever is free. False where it cannot.
    virtual bool DrawInto(unsigned char* pixels)
    {
        (void)pixels;
        return false;
    }
};

// Copies the rows of box, which lies within the source image, from one
// image of 4-byte pixels to another, its top left landing at (x, y).
void CopyPixels(const unsigned char* from, int32 fromStride, const PixelBox& box,
                unsigned char* to, int32 toStride, int32 x, int32 y);

}  // namespace kit
