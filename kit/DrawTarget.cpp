#include "kit/DrawTarget.h"

namespace kit {

namespace {

bool AllBytes(const pattern& p, uint8 value)
{
    for (uint8 byte : p.data) {
        if (byte != value)
            return false;
    }
    return true;
}

}  // namespace

bool Paint::IsSolid() const
{
    return AllBytes(stipple, 0xff) || AllBytes(stipple, 0x00);
}

rgb_color Paint::SolidColor() const
{
    return AllBytes(stipple, 0x00) ? low : high;
}

DrawTarget::~DrawTarget()
{
}

}  // namespace kit
