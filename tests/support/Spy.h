// A drawing surface that keeps what views ask of it, in device pixels.
#pragma once

#include <string>
#include <vector>

#include "kit/DrawTarget.h"

namespace test {

struct Drawn {
    enum Kind { kRect, kText } kind;
    BRect rect;          // kRect
    BPoint pen;          // kText: the baseline start
    std::string text;    // kText: exactly the bytes handed over
    float size = 0;      // kText: the font's size
    rgb_color color{};   // the solid colour painted with
};

// A colour as 0xRRGGBBAA, to compare and print.
inline uint32 Rgba(rgb_color c)
{
    return uint32(c.red) << 24 | uint32(c.green) << 16 | uint32(c.blue) << 8 | c.alpha;
}

// Everything about the two calls alike, to the bit.
inline bool Same(const Drawn& a, const Drawn& b)
{
    return a.kind == b.kind && a.rect.left == b.rect.left && a.rect.top == b.rect.top &&
           a.rect.right == b.rect.right && a.rect.bottom == b.rect.bottom &&
           a.pen.x == b.pen.x && a.pen.y == b.pen.y && a.text == b.text && a.size == b.size &&
           Rgba(a.color) == Rgba(b.color);
}

class Spy final : public kit::DrawTarget {
public:
    void FillRect(const kit::Placement& at, const BRect& rect, const kit::Paint& paint) override
    {
        BRect device(rect.left + at.offset.x, rect.top + at.offset.y, rect.right + at.offset.x,
                     rect.bottom + at.offset.y);
        drawn.push_back(Drawn{Drawn::kRect, device, {}, {}, 0, paint.SolidColor()});
    }
    void FillPolygon(const kit::Placement&, const BPoint*, int32, const kit::Paint&) override {}
    void StrokePolygon(const kit::Placement&, const BPoint*, int32, bool,
                       const kit::Paint&) override
    {
    }
    void DrawString(const kit::Placement& at, BPoint baseline, const char* text, int32 length,
                    const BFont& font, const kit::Paint& paint) override
    {
        BPoint pen(baseline.x + at.offset.x, baseline.y + at.offset.y);
        drawn.push_back(Drawn{Drawn::kText, {}, pen, std::string(text, size_t(length)),
                              font.Size(), paint.SolidColor()});
    }

    std::vector<Drawn> Texts() const
    {
        std::vector<Drawn> texts;
        for (const Drawn& d : drawn) {
            if (d.kind == Drawn::kText)
                texts.push_back(d);
        }
        return texts;
    }

    std::vector<Drawn> drawn;
};

}  // namespace test
