// One animated figure of the saver: a ring of kite-shaped petals around a
// drifting centre. Angles are in degrees, lengths in view units.
#pragma once

#include <SupportDefs.h>

struct hsv_color {
    float hue;         // degrees
    float saturation;  // 0 ... 1
    float value;       // 0 ... 1
    float alpha;       // 0 ... 1
};

struct bloom {
    float x;                   // centre
    float y;
    float dx;                  // velocity per frame, never 0
    float dy;
    float phase;               // rotation and pulse angle
    float hub_radius;          // centre to a petal's inner tip
    float shoulder_radius;     // inner tip out to the side corners
    float tip_radius;          // side corners out to the outer tip
    float hub_amplitude;       // scales of the three radii
    float shoulder_amplitude;
    float tip_amplitude;
    int32 petal_count;         // 2 ... 11
    float spread;              // half of a petal's angular width
    hsv_color color;           // outline colour; hue follows phase
};

static_assert(sizeof(bloom) == 17 * 4, "bloom is seventeen 4-byte fields");

// Slots in the saver's table; at most four are ever in use.
const int32 kBloomSlots = 5;

const double kDegToRad = 0.017453292519943295;
