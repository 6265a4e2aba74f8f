// A float rectangle; right and bottom are inclusive pixel coordinates.
#pragma once

#include <Point.h>

class BRect {
public:
    // Right and bottom at -1 make a default rectangle empty: IsValid() fails on 0 <= -1.
    constexpr BRect() : left(0), top(0), right(-1), bottom(-1) {}
    constexpr BRect(float l, float t, float r, float b)
        : left(l), top(t), right(r), bottom(b) {}

    // One less than the pixels covered: left 0 and right 319 give 319 for 320 pixels.
    float Width() const { return right - left; }
    float Height() const { return bottom - top; }
    BPoint LeftTop() const { return BPoint(left, top); }
    bool IsValid() const { return left <= right && top <= bottom; }

    float left;
    float top;
    float right;
    float bottom;
};
