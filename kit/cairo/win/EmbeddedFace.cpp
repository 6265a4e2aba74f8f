// The face on Windows: DejaVu Sans, the face Debian's fontconfig gives for
// sans-serif, carried in the program's resources and read by FreeType, so
// that text is measured and drawn exactly as on Linux whatever fonts the
// system has; UTF-8 read as fontconfig reads it there (kit/Utf8.h).
#include <windows.h>

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include "kit/Utf8.h"
#include "kit/cairo/CairoFonts.h"
#include "kit/win/FontResource.h"

namespace kit::cairo {

FoundFace FindFace()
{
    FoundFace found;
    HRSRC resource = FindResourceW(nullptr, MAKEINTRESOURCEW(QUORVELS_FONT_RESOURCE), RT_RCDATA);
    HGLOBAL loaded = resource != nullptr ? LoadResource(nullptr, resource) : nullptr;
    const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
    const DWORD size = resource != nullptr ? SizeofResource(nullptr, resource) : 0;
    if (bytes == nullptr || size == 0) {
        found.problem = "no font found: the program carries no face";
        return found;
    }
    // Both live as long as the program: the face is the backend's for good.
    static FT_Library library = nullptr;
    FT_Face face = nullptr;
    if ((library == nullptr && FT_Init_FreeType(&library) != 0) ||
        FT_New_Memory_Face(library, static_cast<const FT_Byte*>(bytes), FT_Long(size), 0,
                           &face) != 0) {
        found.problem = "cannot read the font the program carries";
        return found;
    }
    found.face = cairo_ft_font_face_create_for_ft_face(face, 0);
    found.file = "DejaVuSans.ttf (built in)";
    found.unloadable = "cannot read the font the program carries";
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
