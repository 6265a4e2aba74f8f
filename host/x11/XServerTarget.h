// A drawing surface on the X server: every call becomes a core request on a
// drawable (a window or a pixmap), so no pixels cross the connection. Shapes
// are the server's own (polygons, zero-width lines); text is rasterised by
// the drawing backend's font service and filled through as a mask.
#pragma once

#include <vector>

#include "kit/DrawTarget.h"
#include "kit/FrameBuffer.h"

// Xlib.h stays out of this header: its macros (Bool, None, Status) break any
// platform header included after it, and includers of this one go on to
// include those. So the display and the GC are declared as Xlib declares
// them, and drawables are XIDs, which are unsigned long on the client side.
typedef struct _XDisplay Display;
typedef struct _XGC* GC;

namespace host {

// How a visual packs red, green and blue into a pixel value.
struct PixelMasks {
    unsigned long red = 0;
    unsigned long green = 0;
    unsigned long blue = 0;

    unsigned long Pixel(rgb_color color) const;
};

class XServerTarget final : public kit::DrawTarget {
public:
    // Draws on drawable (not owned), width x height pixels of a visual with
    // these masks.
    XServerTarget(Display* display, unsigned long drawable, int32 width, int32 height,
                  const PixelMasks& masks);
    ~XServerTarget() override;

    XServerTarget(const XServerTarget&) = delete;
    XServerTarget& operator=(const XServerTarget&) = delete;

    int32 Width() const { return fWidth; }
    int32 Height() const { return fHeight; }
    unsigned long Drawable() const { return fDrawable; }
    // Another drawable or size; what was drawn is the drawable's business.
    void Retarget(unsigned long drawable, int32 width, int32 height);

    // Where the requests since the last call drew (device pixels), and forget it.
    kit::DirtyRegion TakeDirty();

    void FillRect(const kit::Placement& at, const BRect& rect, const kit::Paint& paint) override;
    void FillPolygon(const kit::Placement& at, const BPoint* points, int32 count,
                     const kit::Paint& paint) override;
    void StrokePolygon(const kit::Placement& at, const BPoint* points, int32 count, bool closed,
                       const kit::Paint& paint) override;
    void DrawString(const kit::Placement& at, BPoint baseline, const char* text, int32 length,
                    const BFont& font, const kit::Paint& paint) override;

private:
    struct Point {
        short x;
        short y;
    };

    kit::PixelBox ClipBox(const kit::Placement& at) const;
    bool Begin(const kit::Placement& at, const kit::Paint& paint);
    void Convert(const kit::Placement& at, const BPoint* points, int32 count);
    void TouchPoints(const kit::PixelBox& clip);
    void Touch(const kit::PixelBox& box);

    Display* fDisplay;
    unsigned long fDrawable;
    int32 fWidth;
    int32 fHeight;
    PixelMasks fMasks;
    GC fGc = nullptr;

    // What the GC holds now, so that unchanged state is not sent again.
    kit::PixelBox fGcClip;                 // empty: no clip
    bool fGcClipSet = false;
    unsigned long fForeground = 0;
    unsigned long fBackground = 0;
    bool fStippled = false;
    uint8 fStipple[8] = {};
    unsigned long fStipplePixmap = 0;

    kit::PixelBox fClip;  // the last drawing call's, worked out once

    std::vector<Point> fPoints;  // reused: a frame allocates nothing
    kit::DirtyRegion fDirty;
};

}  // namespace host
