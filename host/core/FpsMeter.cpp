/*
 * Averages the frame rate over spans of at least one second and lays the text in a fixed box near
 * the top left corner.
 */
#include "host/core/FpsMeter.h"

#include <cstdio>

#include "kit/Backend.h"

namespace host {

namespace {

const int32 kMargin = 4;
const int32 kBoxWidth = 84;
const int32 kBoxHeight = 18;

}  // namespace

bool FpsMeter::Count(long long now)
{
    // The first frame only opens the span and is not counted, so fFrames counts the gaps between
    // frames.
    if (fStart == 0) {
        fStart = now;
        return false;
    }
    fFrames++;
    long long elapsed = now - fStart;
    if (elapsed < 1000000000LL)
        return false;
    char text[32];
    // 30 frames in 1,200,000,000 ns read as 25.0 fps.
    std::snprintf(text, sizeof text, "%.1f fps", fFrames * 1e9 / double(elapsed));
    fText = text;
    fStart = now;
    fFrames = 0;
    return true;
}

kit::PixelBox FpsMeter::Box(int32 width, int32 height) const
{
    kit::PixelBox box;
    if (width < kMargin + kBoxWidth || height < kMargin + kBoxHeight)
        return box;
    box.left = kMargin;
    box.top = kMargin;
    // The edges are inclusive: 4 to 87 is 84 columns.
    box.right = kMargin + kBoxWidth - 1;
    box.bottom = kMargin + kBoxHeight - 1;
    return box;
}

void FpsMeter::Draw(unsigned char* pixels, int stride, int32 width, int32 height) const
{
    kit::DrawReadout(pixels, stride, width, height, fText.c_str());
}

}  // namespace host
