// A point in a view's own coordinates.
#pragma once

class BPoint {
public:
    constexpr BPoint() : x(0), y(0) {}
    constexpr BPoint(float px, float py) : x(px), y(py) {}

    void Set(float px, float py) { x = px; y = py; }

    float x;
    float y;
};
