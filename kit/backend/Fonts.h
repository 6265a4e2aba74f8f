// The font registry: faces found through fontconfig, measured by cairo.
#pragma once

#include <Font.h>

#include <string>

typedef struct _cairo_scaled_font cairo_scaled_font_t;

namespace kit::fonts {

// The face a new BFont starts with: the system's plain sans-serif face.
uint16 DefaultFace();

// False, with the reason in why, when no usable face is installed.
bool Available(std::string* why);

// The file the default face comes from; empty when there is none.
std::string FaceFile();

font_height Height(const BFont& font);
float Width(const BFont& font, const char* text, int32 length);

// The face at the font's size, for drawing; owned by the registry.
cairo_scaled_font_t* Scaled(const BFont& font);

// The first length bytes of text (never past its end) as valid UTF-8, each
// malformed sequence replaced by U+FFFD. cairo refuses malformed text and
// stays broken afterwards, so everything handed to it goes through here.
std::string Utf8(const char* text, int32 length);

}  // namespace kit::fonts
