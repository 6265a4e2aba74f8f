/*
 * Tells solid patterns from mixed ones by comparing every pattern byte.
 */
#include "kit/DrawTarget.h"

namespace kit {

bool IsUniform(const pattern& p, uint8 value)
{
    for (uint8 byte : p.data) {
        if (byte != value)
            return false;
    }
    return true;
}

bool Paint::IsSolid() const
{
    return IsUniform(stipple, 0xff) || IsUniform(stipple, 0x00);
}

rgb_color Paint::SolidColor() const
{
    // A mixed pattern also yields high, so check IsSolid() first.
    return IsUniform(stipple, 0x00) ? low : high;
}

DrawTarget::~DrawTarget()
{
}

}  // namespace kit
