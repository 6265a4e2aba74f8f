// The one drawing surface views paint through. Stateless: every call carries
// everything it needs, in device pixels, so one target can serve many views.
#pragma once

#include <Font.h>
#include <GraphicsDefs.h>
#include <Point.h>
#include <Rect.h>

namespace kit {

// True when every byte of the pattern is value (0xff: solid high, 0: solid low).
bool IsUniform(const pattern& p, uint8 value);

// How one drawing call paints.
struct Paint {
    rgb_color high;
    rgb_color low;
    pattern stipple;
    bool IsSolid() const;
    // The colour of a solid pattern: the high colour for all-set, low for all-clear.
    rgb_color SolidColor() const;
};

// Where one drawing call lands: view coordinates plus offset give device
// pixels; nothing outside clip (device pixels, inclusive) is touched.
struct Placement {
    BPoint offset;
    BRect clip;
};

class DrawTarget {
public:
    virtual ~DrawTarget();

    // rect is inclusive on all sides: it covers its right and bottom pixels.
    virtual void FillRect(const Placement& at, const BRect& rect, const Paint& paint) = 0;
    virtual void FillPolygon(const Placement& at, const BPoint* points, int32 count,
                             const Paint& paint) = 0;
    // A 1-pixel line through the given points.
    virtual void StrokePolygon(const Placement& at, const BPoint* points, int32 count,
                               bool closed, const Paint& paint) = 0;
    // baseline is the pen position; only the first length bytes are drawn.
    virtual void DrawString(const Placement& at, BPoint baseline, const char* text,
                            int32 length, const BFont& font, const Paint& paint) = 0;
};

}  // namespace kit
