/*
 * Passes drawing calls on to another target with the paint's high and low colours replaced by one
 * of two fixed ones; positions, shapes and text go through unchanged. AddMono wraps an output so
 * that its canvas draws this way. Retarget must come before the first drawing call, since fInner
 * is null until then.
 */
#include "host/linux/MonoOutput.h"

namespace host {

rgb_color MonoTarget::Map(rgb_color color) const
{
    // Exact black alone is background: (1, 0, 0) already becomes foreground. Alpha plays no part
    // in the choice and is carried over.
    rgb_color mapped = color.red == 0 && color.green == 0 && color.blue == 0 ? fBackground
                                                                             : fForeground;
    mapped.alpha = color.alpha;
    return mapped;
}

kit::Paint MonoTarget::Map(const kit::Paint& paint) const
{
    kit::Paint mapped = paint;
    mapped.high = Map(paint.high);
    mapped.low = Map(paint.low);
    return mapped;
}

void MonoTarget::FillRect(const kit::Placement& at, const BRect& rect, const kit::Paint& paint)
{
    fInner->FillRect(at, rect, Map(paint));
}

void MonoTarget::FillPolygon(const kit::Placement& at, const BPoint* points, int32 count,
                             const kit::Paint& paint)
{
    fInner->FillPolygon(at, points, count, Map(paint));
}

void MonoTarget::StrokePolygon(const kit::Placement& at, const BPoint* points, int32 count,
                               bool closed, const kit::Paint& paint)
{
    fInner->StrokePolygon(at, points, count, closed, Map(paint));
}

void MonoTarget::DrawString(const kit::Placement& at, BPoint baseline, const char* text,
                            int32 length, const BFont& font, const kit::Paint& paint)
{
    fInner->DrawString(at, baseline, text, length, font, Map(paint));
}

std::unique_ptr<Output> AddMono(std::unique_ptr<Output> output, rgb_color foreground,
                                rgb_color background)
{
    return std::make_unique<MonoOutput>(std::move(output), foreground, background);
}

}  // namespace host
