// The cairo frame buffer: an ARGB32 image surface that views draw into,
// aliased as the platform draws unless asked for antialiasing, with whole
// coordinates at pixel centres and rectangles covering their right and
// bottom edges. In PixelOrder::Rgba (little-endian machines only) every
// colour goes to cairo with red and blue traded, so that its words' bytes
// read R, G, B, A: cairo treats each channel alike, so the picture is the
// same one, its bytes in another order.
#pragma once

#include "kit/FrameBuffer.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace kit {

class CairoTarget final : public FrameBuffer {
public:
    // store, when given, must outlive the target.
    CairoTarget(int32 width, int32 height, bool antialias = false, PixelStore* store = nullptr,
                PixelOrder order = PixelOrder::Argb);
    ~CairoTarget() override;

    CairoTarget(const CairoTarget&) = delete;
    CairoTarget& operator=(const CairoTarget&) = delete;

    PixelOrder Order() const override { return fOrder; }
    bool Ok() const override;
    int32 Width() const override { return fWidth; }
    int32 Height() const override { return fHeight; }
    bool Resize(int32 width, int32 height) override;
    const unsigned char* Data() override;
    int32 Stride() const override;
    DirtyRegion TakeDirty() override;
    bool DrawInto(unsigned char* pixels) override;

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
    void Unbind();

    // A surface and context for each memory drawn into since the last
    // resize, kept so that moving between them allocates nothing.
    struct Bound {
        unsigned char* pixels = nullptr;
        cairo_surface_t* surface = nullptr;
        cairo_t* cairo = nullptr;
    };
    static constexpr int kBound = 6;

    int32 fWidth;
    int32 fHeight;
    bool fAntialias;
    PixelOrder fOrder;
    PixelStore* fStore;
    unsigned char* fStored = nullptr;  // fSurface's memory when it came from fStore
    cairo_surface_t* fSurface = nullptr;
    cairo_t* fCairo = nullptr;
    Bound fBound[kBound];
    int fBoundCount = 0;
    bool fClipped = false;
    bool fPatterned = false;
    uint32 fTile[8 * 8];  // the pixels of a patterned source
    DirtyRegion fDirty;
};

}  // namespace kit
