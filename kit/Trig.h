// The sine and cosine the platform library gives modules, correctly rounded
// for every float, computed with IEEE double operations only so that every
// platform returns the same bits (C libraries differ in the last place).
#pragma once

namespace kit {

float Sinf(float x);
float Cosf(float x);

}  // namespace kit
