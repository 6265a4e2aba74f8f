// The cairo backend's font service: one face found through fontconfig,
// measured and drawn by cairo at each size asked for.
#pragma once

#include <Font.h>

#include "kit/FontService.h"

typedef struct _cairo_scaled_font cairo_scaled_font_t;

namespace kit::cairo {

// The face at the font's size, for drawing; owned by the service. nullptr
// when there is no face (said once on standard error) or the size is bad.
cairo_scaled_font_t* Scaled(const BFont& font);

}  // namespace kit::cairo
