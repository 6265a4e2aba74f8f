// The cairo backend's font service: one face, measured and drawn by cairo
// at each size asked for. Where the face comes from is the platform's:
// fontconfig's sans-serif on Linux (FontconfigFace.cpp), the face the
// program carries on Windows and in the browser (embedded/EmbeddedFace.cpp).
#pragma once

#include <Font.h>

#include <cstdint>
#include <string>

#include "kit/FontService.h"

typedef struct _cairo_font_face cairo_font_face_t;
typedef struct _cairo_scaled_font cairo_scaled_font_t;

namespace kit::cairo {

// The face at the font's size, for drawing; owned by the service. nullptr
// when there is no face (said once on standard error) or the size is bad.
cairo_scaled_font_t* Scaled(const BFont& font);

// The platform's face, found once.
struct FoundFace {
    cairo_font_face_t* face = nullptr;  // nullptr: none, and problem says why
    std::string file;                   // where it comes from
    std::string problem;
    std::string unloadable;             // what to say when it cannot be read after all
};
FoundFace FindFace();

// One UTF-8 sequence at text (size bytes left, at least 1): its length and
// code point, or 0 or less when malformed. Read alike on every platform.
int DecodeUtf8(const unsigned char* text, int size, uint32_t* c);
void EncodeUtf8(uint32_t c, std::string* out);

}  // namespace kit::cairo
