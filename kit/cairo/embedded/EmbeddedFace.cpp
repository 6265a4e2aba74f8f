// The face where the program carries its own: DejaVu Sans, the face Debian's
// fontconfig gives for sans-serif, read by FreeType from where the platform
// keeps it (CarriedFace.h), so that text is measured and drawn exactly
// as on Linux whatever fonts the system has; UTF-8 read as fontconfig reads
// it there (kit/Utf8.h).
#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include "kit/Utf8.h"
#include "kit/cairo/CairoFonts.h"
#include "kit/cairo/embedded/CarriedFace.h"

namespace kit::cairo {

FoundFace FindFace()
{
    FoundFace found;
    CarriedFace carried = Carried();
    FT_Open_Args from = {};
    if (carried.bytes != nullptr && carried.size > 0) {
        from.flags = FT_OPEN_MEMORY;
        from.memory_base = carried.bytes;
        from.memory_size = FT_Long(carried.size);
    } else if (carried.path != nullptr) {
        from.flags = FT_OPEN_PATHNAME;
        from.pathname = const_cast<char*>(carried.path);
    } else {
        found.problem = carried.problem;
        return found;
    }
    const std::string unreadable = "cannot read the font " + carried.name;
    // Both live as long as the program: the face is the backend's for good.
    static FT_Library library = nullptr;
    FT_Face face = nullptr;
    if ((library == nullptr && FT_Init_FreeType(&library) != 0) ||
        FT_Open_Face(library, &from, 0, &face) != 0) {
        found.problem = unreadable;
        return found;
    }
    found.face = cairo_ft_font_face_create_for_ft_face(face, 0);
    found.file = carried.name;
    found.unloadable = unreadable;
    return found;
}

int DecodeUtf8(const unsigned char* text, int size, uint32_t* c)
{
    return ReadUtf8(text, size, c);
}

void EncodeUtf8(uint32_t c, std::string* out)
{
    WriteUtf8(c, out);
}

}  // namespace kit::cairo
