// The cairo backend's font service on Windows: DejaVu Sans, the face
// Debian's fontconfig gives for sans-serif, carried in the program's
// resources and read by FreeType, so that text is measured and drawn exactly
// as on Linux whatever fonts the system has.
#include "kit/cairo/CairoFonts.h"

#include <windows.h>

#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <cstring>
#include <vector>
#include <map>
#include <string>

#include "kit/win/FontResource.h"

namespace kit::cairo {

namespace {

// Keeps FreeType's library and face next to the cairo face because cairo uses the FreeType face
// without owning it. Neither is released, so the cairo face and the sizes made from it remain
// usable as long as the program runs.
struct Registry {
    FT_Library library = nullptr;
    FT_Face ftFace = nullptr;
    cairo_font_face_t* face = nullptr;
    cairo_font_options_t* options = nullptr;
    std::map<float, cairo_scaled_font_t*> sizes;
    std::string problem;
    bool warned = false;

    Registry()
    {
        options = cairo_font_options_create();
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);

        // Each step runs only if the one before it succeeded, so a missing resource ends as null
        // bytes and size 0 and is caught by a single test.
        HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(QUORVELS_FONT_RESOURCE), RT_RCDATA);
        HGLOBAL loaded = found != nullptr ? LoadResource(nullptr, found) : nullptr;
        const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
        const DWORD size = found != nullptr ? SizeofResource(nullptr, found) : 0;
        if (bytes == nullptr || size == 0) {
            problem = "no font found: the program carries no face";
            return;
        }
        // The initialisation has to come first, and a failure there skips the second call.
        // FreeType reads the font from the resource's bytes without copying them, which works
        // because a resource stays mapped while its module is loaded.
        if (FT_Init_FreeType(&library) != 0 ||
            FT_New_Memory_Face(library, static_cast<const FT_Byte*>(bytes), FT_Long(size), 0,
                               &ftFace) != 0) {
            problem = "cannot load the font the program carries";
            return;
        }
        face = cairo_ft_font_face_create_for_ft_face(ftFace, 0);
        // Making a size is the real test of the face. If it fails, the cached entry for 12 is
        // null, so there is no scaled font to destroy, and clearing face makes later calls stop
        // before the map.
        if (cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS || At(12) == nullptr) {
            cairo_font_face_destroy(face);
            face = nullptr;
            problem = "cannot load the font the program carries";
        }
    }

    // The result belongs to the registry. Null means no face, a size that is not above zero, or a
    // size cairo rejected.
    cairo_scaled_font_t* At(float size)
    {
        if (face == nullptr) {
            // Checked on each call without a face but printed once, so repeated drawing does not
            // flood standard error.
            if (!warned) {
                std::fprintf(stderr, "Quorvels: %s; text is not drawn\n", problem.c_str());
                warned = true;
            }
            return nullptr;
        }
        if (!(size > 0))
            return nullptr;
        auto found = sizes.find(size);
        if (found != sizes.end())
            return found->second;
        cairo_matrix_t matrix, identity;
        cairo_matrix_init_scale(&matrix, size, size);
        cairo_matrix_init_identity(&identity);
        cairo_scaled_font_t* scaled = cairo_scaled_font_create(face, &matrix, &identity, options);
        if (cairo_scaled_font_status(scaled) != CAIRO_STATUS_SUCCESS) {
            cairo_scaled_font_destroy(scaled);
            scaled = nullptr;
        }
        // Stored even when null: a size that failed once is answered from the map afterwards.
        sizes.emplace(size, scaled);
        return scaled;
    }
};

// Built at the first call, so the font resource is not touched until something asks for a face or
// a size.
Registry& Faces()
{
    static Registry registry;
    return registry;
}

bool Drawable(uint32_t c)
{
    // What cairo accepts: no surrogates, no non-characters, nothing past
    // U+10FFFF, and no NUL.
    return c != 0 && c < 0x110000 && (c & 0xfffff800) != 0xd800 && (c < 0xfdd0 || c > 0xfdef) &&
           (c & 0xfffe) != 0xfffe;
}

// One UTF-8 sequence at text (size bytes left): its length, or 0 when
// malformed. Read as the Linux backend's fontconfig reads it (lead bytes of
// up to six, overlong forms decoded), so a string is cleaned alike on both.
int Decode(const unsigned char* text, int size, uint32_t* c)
{
    // The position of the first clear bit gives the length. E2 82 AC: the lead has two bytes to
    // follow and value 2, then 2 * 64 + 2 = 130, then 130 * 64 + 44 = 8364, which is U+20AC, and
    // the result is 3.
    const unsigned char lead = text[0];
    int extra;
    uint32_t value;
    if (!(lead & 0x80))
        return *c = lead, 1;
    // A byte of the form 10xxxxxx can only continue a sequence, not begin one.
    if (!(lead & 0x40))
        return 0;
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
        return 0;
    // Tested before the loop, so a sequence cut off by the end of the text is refused without
    // reading past it.
    if (extra > size - 1)
        return 0;
    for (int i = 1; i <= extra; i++) {
        if ((text[i] & 0xc0) != 0x80)
            return 0;
        // The longest form carries 1 + 5 * 6 = 31 bits, which fits in value. Overlong forms pass
        // here: C0 80 decodes to 0, which Drawable then refuses.
        value = value << 6 | (text[i] & 0x3f);
    }
    *c = value;
    return extra + 1;
}

// Four bytes are enough because Utf8 has already replaced anything from 0x110000 up. U+FFFD takes
// the three-byte branch and gives EF BF BD.
void Encode(uint32_t c, std::string* out)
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

}  // namespace

cairo_scaled_font_t* Scaled(const BFont& font)
{
    return Faces().At(font.Size());
}

namespace {

// Leaves extents unset when it returns false, so callers must test the result before reading them.
bool Extents(const BFont& font, const std::string& text, cairo_text_extents_t* extents)
{
    cairo_scaled_font_t* scaled = Scaled(font);
    if (scaled == nullptr)
        return false;
    cairo_scaled_font_text_extents(scaled, text.c_str(), extents);
    return true;
}

class EmbeddedFonts final : public FontService {
public:
    // The constructor sets problem on each path that leaves face null, so a false result comes
    // with a reason. Asking does not print the warning; At does.
    bool Available(std::string* why) override
    {
        Registry& registry = Faces();
        if (registry.face != nullptr)
            return true;
        if (why != nullptr)
            *why = registry.problem;
        return false;
    }

    std::string FaceFile() override
    {
        return Faces().face != nullptr ? "DejaVuSans.ttf (built in)" : "";
    }

    font_height Height(const BFont& font) override
    {
        font_height height = {0, 0, 0};
        if (cairo_scaled_font_t* scaled = Scaled(font)) {
            cairo_font_extents_t extents;
            cairo_scaled_font_extents(scaled, &extents);
            height.ascent = float(extents.ascent);
            height.descent = float(extents.descent);
            // The gap between one line's descent and the next line's ascent. All three values stay
            // 0 when there is no scaled font.
            height.leading = float(extents.height - extents.ascent - extents.descent);
        }
        return height;
    }

    float Width(const BFont& font, const char* text, int32 length) override
    {
        cairo_text_extents_t extents;
        // The order matters: null or empty text stops before Utf8, and extents is read below only
        // if Extents filled it.
        if (text == nullptr || length <= 0 || !Extents(font, Utf8(text, length), &extents))
            return 0;
        return float(extents.x_advance);
    }

    bool Measure(const BFont& font, const std::string& text, TextBox* box) override
    {
        cairo_text_extents_t extents;
        // The text goes to cairo unchanged, so it should already have been through Utf8.
        if (!Extents(font, text, &extents))
            return false;
        *box = TextBox{extents.x_bearing, extents.y_bearing, extents.width, extents.height};
        return true;
    }

    // Only the X server's target asks for coverage; none runs on Windows.
    bool Coverage(const BFont&, const std::string&, double, double, int32, int32,
                  std::vector<uint8>*) override
    {
        return false;
    }

    // Gives cairo text it will accept: invalid parts become U+FFFD and the rest is encoded again.
    std::string Utf8(const char* text, int32 length) override
    {
        std::string out;
        if (text == nullptr || length <= 0)
            return out;
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
        const int size = int(strnlen(text, size_t(length)));
        // Only a first guess: one bad byte grows to the three of U+FFFD, and the string then
        // expands by itself.
        out.reserve(size_t(size));
        for (int at = 0; at < size;) {
            uint32_t c = 0;
            int used = Decode(bytes + at, size - at, &c);
            if (used <= 0) {
                c = 0xfffd;
                // Step over one byte only, so that a good character right after a bad byte
                // survives: 61 FF 62 becomes a, U+FFFD, b.
                used = 1;
            } else if (!Drawable(c)) {
                c = 0xfffd;
            }
            Encode(c, &out);
            at += used;
        }
        return out;
    }
};

}  // namespace

}  // namespace kit::cairo

namespace kit {

// The service object has no fields of its own; the face and the sizes are in the registry behind
// Faces.
FontService& Fonts()
{
    static cairo::EmbeddedFonts service;
    return service;
}

}  // namespace kit
