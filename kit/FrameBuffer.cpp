#include "kit/FrameBuffer.h"

#include <algorithm>
#include <cstring>

namespace kit {

void PixelBox::Include(const PixelBox& other)
{
    if (other.Empty())
        return;
    if (Empty()) {
        *this = other;
        return;
    }
    left = std::min(left, other.left);
    top = std::min(top, other.top);
    right = std::max(right, other.right);
    bottom = std::max(bottom, other.bottom);
}

PixelBox PixelBox::Within(int32 width, int32 height) const
{
    return PixelBox{std::max(left, 0), std::max(top, 0), std::min(right, width - 1),
                    std::min(bottom, height - 1)};
}

bool PixelBox::Overlaps(const PixelBox& other) const
{
    return !Empty() && !other.Empty() && left <= other.right && other.left <= right &&
           top <= other.bottom && other.top <= bottom;
}

namespace {

// Boxes whose union wastes at most this many pixels over their own areas are
// sent as one: a put has a fixed cost, a few spare pixels cost little.
const int64 kMergeSlack = 4096;

PixelBox Union(PixelBox a, const PixelBox& b)
{
    a.Include(b);
    return a;
}

int64 Waste(const PixelBox& a, const PixelBox& b)
{
    return Union(a, b).Area() - a.Area() - b.Area();
}

}  // namespace

PixelBox DirtyRegion::Bounds() const
{
    PixelBox bounds;
    for (const PixelBox& box : *this)
        bounds.Include(box);
    return bounds;
}

int64 DirtyRegion::Area() const
{
    int64 area = 0;
    for (const PixelBox& box : *this)
        area += box.Area();
    return area;
}

void DirtyRegion::Include(const PixelBox& box)
{
    if (!box.Empty())
        Add(box);
}

void DirtyRegion::Include(const DirtyRegion& other)
{
    for (const PixelBox& box : other)
        Add(box);
}

void DirtyRegion::Add(PixelBox box)
{
    // Grow into any box it touches or nearly touches; the grown box may now
    // reach others, so look again until none is left.
    for (int i = 0; i < fCount;) {
        if (box.Overlaps(fBoxes[i]) || Waste(box, fBoxes[i]) <= kMergeSlack) {
            box.Include(fBoxes[i]);
            fBoxes[i] = fBoxes[--fCount];
            i = 0;
        } else {
            i++;
        }
    }
    if (fCount < kMaxBoxes) {
        fBoxes[fCount++] = box;
        return;
    }
    // Full: fold in wherever it wastes least.
    int best = 0;
    for (int i = 1; i < fCount; i++) {
        if (Waste(box, fBoxes[i]) < Waste(box, fBoxes[best]))
            best = i;
    }
    box.Include(fBoxes[best]);
    fBoxes[best] = fBoxes[--fCount];
    Add(box);
}

PixelStore::~PixelStore()
{
}

void CopyPixels(const unsigned char* from, int32 fromStride, const PixelBox& box,
                unsigned char* to, int32 toStride, int32 x, int32 y)
{
    const size_t bytes = size_t(box.Width()) * 4;
    for (int32 row = 0; row < box.Height(); row++) {
        std::memcpy(to + size_t(y + row) * size_t(toStride) + size_t(x) * 4,
                    from + size_t(box.top + row) * size_t(fromStride) + size_t(box.left) * 4,
                    bytes);
    }
}

}  // namespace kit
