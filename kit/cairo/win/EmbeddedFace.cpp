// The face on Windows: DejaVu Sans, the face Debian's fontconfig gives for
// sans-serif, carried in the program's resources and read by FreeType, so
// that text is measured and drawn exactly as on Linux whatever fonts the
// system has. UTF-8 is read as fontconfig reads it on Linux (leads of up to
// six bytes, overlong forms decoded), so a string is cleaned alike on both.
#include <windows.h>

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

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
    const unsigned char lead = text[0];
    int extra;
    uint32_t value;
    if (!(lead & 0x80)) {
        *c = lead;
        return 1;
    }
    if (!(lead & 0x40))
        return -1;
    if (!(lead & 0x20))
        extra = 1, value = lead & 0x1f;
    else if (!(lead & 0x10))
        extra = 2, value = lead & 0x0f;
    else if (!(lead & 0x08))
        extra = 3, value = lead & 0x07;
    else if (!(lead & 0x04))
        extra = 4, value = lead & 0x03;
    else if (!(lead & 0x02))
        extra = 5, value = lead & 0x01;
    else
        return -1;
    if (extra > size - 1)
        return -1;
    for (int i = 1; i <= extra; i++) {
        if ((text[i] & 0xc0) != 0x80)
            return -1;
        value = value << 6 | (text[i] & 0x3f);
    }
    *c = value;
    return extra + 1;
}

void EncodeUtf8(uint32_t c, std::string* out)
{
    if (c < 0x80) {
        out->push_back(char(c));
    } else if (c < 0x800) {
        out->push_back(char(0xc0 | c >> 6));
        out->push_back(char(0x80 | (c & 0x3f)));
    } else if (c < 0x10000) {
        out->push_back(char(0xe0 | c >> 12));
        out->push_back(char(0x80 | (c >> 6 & 0x3f)));
        out->push_back(char(0x80 | (c & 0x3f)));
    } else {
        out->push_back(char(0xf0 | c >> 18));
        out->push_back(char(0x80 | (c >> 12 & 0x3f)));
        out->push_back(char(0x80 | (c >> 6 & 0x3f)));
        out->push_back(char(0x80 | (c & 0x3f)));
    }
}

}  // namespace kit::cairo
