#include <cmath>

#include "saver/Quorvel.h"

namespace {

// Saturation and value outside 0 ... 1 wrap back into it; 1 itself stays.
float Fold(float unit)
{
    if (unit < 0 || unit > 1)
        return fabsf(fmodf(unit, 1.0f));
    return unit;
}

// channel x 255, truncated toward zero, low 8 bits. Computed without an
// integer conversion so that no input, however large or odd, is undefined.
uint8 Byte(float channel)
{
    double scaled = std::trunc(double(channel) * 255.0);
    if (!std::isfinite(scaled))
        return 0;
    double low = std::fmod(scaled, 256.0);
    if (low < 0)
        low += 256.0;
    return uint8(low);
}

}  // namespace

rgb_color Quorvel::hsv_to_rgb(hsv_color color)
{
    float h = fabsf(fmodf(fabsf(color.hue), 360.0f));
    float s = Fold(color.saturation);
    float v = Fold(color.value);

    float h6 = float(h / 60.0);
    double whole = std::floor(double(h6));
    int sector = std::isfinite(whole) ? int(whole) : -1;
    float f = float(double(h6) - whole);

    float p = float((1.0 - s) * v);
    float q = float(double(v) * (1.0 - double(s) * f));
    float t = float(double(v) * (1.0 - double(s) * (1.0 - f)));

    float r = 0, g = 0, b = 0;
    switch (sector) {
        case 0: r = v; g = t; b = p; break;
        case 1: r = q; g = v; b = p; break;
        case 2: r = p; g = v; b = t; break;
        case 3: r = p; g = q; b = v; break;
        case 4: r = t; g = p; b = v; break;
        case 5: r = v; g = p; b = q; break;
        default: break;
    }

    rgb_color result;
    result.red = Byte(r);
    result.green = Byte(g);
    result.blue = Byte(b);
    result.alpha = Byte(color.alpha);
    return result;
}
