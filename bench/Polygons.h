// The saver's polygons recorded through the kit, so that benchmarks can draw
// the very same frames with no kit or module in between. The module's clock
// is the benchmark's business (a fixed time()).
#pragma once

#include <View.h>

#include <vector>

#include "kit/DrawTarget.h"
#include "kit/ViewHost.h"
#include "saver/Quorvel.h"

namespace bench {

struct Polygon {
    bool stroke;
    rgb_color color;
    BPoint points[4];
};
// Frame by frame; frame 0 starts with the saver clearing the view.
using Frames = std::vector<std::vector<Polygon>>;

// Draws nothing; remembers the polygons when asked. A filled rectangle (the
// saver clearing its view) starts a frame.
class PolygonRecorder final : public kit::DrawTarget {
public:
    Frames* record = nullptr;

    void FillRect(const kit::Placement&, const BRect&, const kit::Paint&) override
    {
        if (record != nullptr)
            record->emplace_back();
    }
    void FillPolygon(const kit::Placement&, const BPoint* points, int32 count,
                     const kit::Paint& paint) override
    {
        Keep(false, points, count, paint);
    }
    void StrokePolygon(const kit::Placement&, const BPoint* points, int32 count, bool,
                       const kit::Paint& paint) override
    {
        Keep(true, points, count, paint);
    }
    void DrawString(const kit::Placement&, BPoint, const char*, int32, const BFont&,
                    const kit::Paint&) override
    {
    }

private:
    void Keep(bool stroke, const BPoint* points, int32 count, const kit::Paint& paint)
    {
        if (record == nullptr || record->empty() || count != 4)
            return;
        Polygon polygon{stroke, paint.high, {points[0], points[1], points[2], points[3]}};
        record->back().push_back(polygon);
    }
};

// Frames 0 to count - 1 of a saver on a width x height view.
inline Frames RecordFrames(int width, int height, int count)
{
    Frames frames;
    PolygonRecorder target;
    target.record = &frames;
    BView* view = kit::MakeTopView(width, height, "bench", &target);
    Quorvel saver(nullptr, 0);
    for (int frame = 0; frame < count; frame++) {
        if (frame != 0)
            frames.emplace_back();
        saver.Draw(view, frame);
    }
    delete view;
    return frames;
}

}  // namespace bench
