// The frame buffer: a cairo ARGB32 image that views draw into, aliased as the
// platform draws unless asked for antialiasing. Headless runs write it as PNG;
// windows show it.
#pragma once

#include <cstdio>
#include <string>

#include "kit/DrawTarget.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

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

// What a frame drew, as a few boxes: each bloom's petals gather in a box of
// their own, so figures far apart do not make one box spanning the screen.
// Fixed size, so that a frame allocates nothing.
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

// Where a frame buffer's pixels live when cairo's own memory will not do,
// such as memory shared with a display server.
class PixelStore {
public:
    virtual ~PixelStore();
    // Memory for height rows of stride bytes; nullptr lets cairo allocate.
    virtual unsigned char* Allocate(int32 width, int32 height, int32 stride) = 0;
    // The surface on memory from Allocate is gone.
    virtual void Release(unsigned char* pixels) = 0;
};

class CairoTarget final : public DrawTarget {
public:
    // store, when given, must outlive the target.
    CairoTarget(int32 width, int32 height, bool antialias = false, PixelStore* store = nullptr);
    ~CairoTarget() override;

    CairoTarget(const CairoTarget&) = delete;
    CairoTarget& operator=(const CairoTarget&) = delete;

    // False when the surface could not be made (out of memory, bad size).
    bool Ok() const;
    int32 Width() const { return fWidth; }
    int32 Height() const { return fHeight; }

    // New size; what was drawn stays where it still fits, the rest is black.
    bool Resize(int32 width, int32 height);

    // Pixels as 32-bit native-endian 0xAARRGGBB words, rows Stride() bytes apart.
    const unsigned char* Data();
    int32 Stride() const;

    // What was drawn since the last call, and forget it.
    DirtyRegion TakeDirty();

    // The whole image as PNG, to an open file.
    bool WritePng(std::FILE* out, std::string* error);

    void FillRect(const Placement& at, const BRect& rect, const Paint& paint) override;
    void FillPolygon(const Placement& at, const BPoint* points, int32 count,
                     const Paint& paint) override;
    void StrokePolygon(const Placement& at, const BPoint* points, int32 count, bool closed,
                       const Paint& paint) override;
    void DrawString(const Placement& at, BPoint baseline, const char* text, int32 length,
                    const BFont& font, const Paint& paint) override;

private:
    bool Begin(const Placement& at, const Paint& paint);
    void End();
    void Path(const Placement& at, const BPoint* points, int32 count);
    void Touch(const Placement& at, float left, float top, float right, float bottom);
    void TouchPoints(const Placement& at, const BPoint* points, int32 count);

    int32 fWidth;
    int32 fHeight;
    bool fAntialias;
    PixelStore* fStore;
    unsigned char* fStored = nullptr;  // fSurface's memory when it came from fStore
    cairo_surface_t* fSurface = nullptr;
    cairo_t* fCairo = nullptr;
    bool fClipped = false;
    bool fPatterned = false;
    uint32 fTile[8 * 8];  // the pixels of a patterned source
    DirtyRegion fDirty;
};

}  // namespace kit
