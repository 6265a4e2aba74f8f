// The drawing backend in the browser (kit/Backend.h): the cairo frame
// buffer, built for WebAssembly, and a font service over the one face the
// page carries (the DejaVu Sans the Linux build finds through fontconfig),
// loaded with FreeType and measured and drawn by cairo with the very options
// the Linux kit uses, so text has the same metrics and pixels in both. The
// page shows frames on a canvas: it writes no PNG and draws no readout.
#include "kit/Backend.h"
#include "kit/cairo/CairoFonts.h"
#include "kit/cairo/CairoTarget.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

namespace kit::cairo {

namespace {

// Where the page's file system holds the embedded face.
const char* const kFaceFile = "/fonts/DejaVuSans.ttf";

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
        if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, kFaceFile, 0, &ftFace) != 0) {
            problem = std::string("cannot load the font file ") + kFaceFile;
            return;
        }
        face = cairo_ft_font_face_create_for_ft_face(ftFace, 0);
        if (cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS) {
            cairo_font_face_destroy(face);
            face = nullptr;
            problem = std::string("cairo cannot use the font file ") + kFaceFile;
        }
    }

    cairo_scaled_font_t* At(float size)
    {
        if (face == nullptr) {
            if (!warned) {
                std::fprintf(stderr, "quorvels: %s; text is not drawn\n", problem.c_str());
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
        sizes.emplace(size, scaled);
        return scaled;
    }
};

Registry& Faces()
{
    static Registry registry;
    return registry;
}

// One UTF-8 sequence at text (size bytes left): its length, or -1 when it is
// malformed. Lead bytes of up to six bytes are read, as the Linux kit's
// decoder reads them; what may be drawn is judged afterwards.
int Decode(const unsigned char* text, int size, uint32_t* out)
{
    unsigned char lead = text[0];
    int extra;
    uint32_t c;
    if (lead < 0x80) {
        *out = lead;
        return 1;
    }
    if (lead < 0xc0)
        return -1;
    if (lead < 0xe0) {
        c = lead & 0x1f;
        extra = 1;
    } else if (lead < 0xf0) {
        c = lead & 0x0f;
        extra = 2;
    } else if (lead < 0xf8) {
        c = lead & 0x07;
        extra = 3;
    } else if (lead < 0xfc) {
        c = lead & 0x03;
        extra = 4;
    } else if (lead < 0xfe) {
        c = lead & 0x01;
        extra = 5;
    } else {
        return -1;
    }
    if (extra >= size)
        return -1;
    for (int i = 1; i <= extra; i++) {
        if ((text[i] & 0xc0) != 0x80)
            return -1;
        c = c << 6 | (text[i] & 0x3f);
    }
    *out = c;
    return extra + 1;
}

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

bool Drawable(uint32_t c)
{
    return c != 0 && c < 0x110000 && (c & 0xfffff800) != 0xd800 && (c < 0xfdd0 || c > 0xfdef) &&
           (c & 0xfffe) != 0xfffe;
}

}  // namespace

cairo_scaled_font_t* Scaled(const BFont& font)
{
    return Faces().At(font.Size());
}

namespace {

bool Extents(const BFont& font, const std::string& text, cairo_text_extents_t* extents)
{
    cairo_scaled_font_t* scaled = Scaled(font);
    if (scaled == nullptr)
        return false;
    cairo_scaled_font_text_extents(scaled, text.c_str(), extents);
    return true;
}

class WebFonts final : public FontService {
public:
    bool Available(std::string* why) override
    {
        Registry& registry = Faces();
        if (registry.face != nullptr)
            return true;
        if (why != nullptr)
            *why = registry.problem;
        return false;
    }

    std::string FaceFile() override { return Faces().face != nullptr ? kFaceFile : ""; }

    font_height Height(const BFont& font) override
    {
        font_height height = {0, 0, 0};
        if (cairo_scaled_font_t* scaled = Scaled(font)) {
            cairo_font_extents_t extents;
            cairo_scaled_font_extents(scaled, &extents);
            height.ascent = float(extents.ascent);
            height.descent = float(extents.descent);
            height.leading = float(extents.height - extents.ascent - extents.descent);
        }
        return height;
    }

    float Width(const BFont& font, const char* text, int32 length) override
    {
        if (text == nullptr || length <= 0)
            return 0;
        cairo_text_extents_t extents;
        if (!Extents(font, Utf8(text, length), &extents))
            return 0;
        return float(extents.x_advance);
    }

    bool Measure(const BFont& font, const std::string& text, TextBox* box) override
    {
        cairo_text_extents_t extents;
        if (!Extents(font, text, &extents))
            return false;
        box->left = extents.x_bearing;
        box->top = extents.y_bearing;
        box->width = extents.width;
        box->height = extents.height;
        return true;
    }

    // Only a target that fills through a mask asks; the page has none.
    bool Coverage(const BFont&, const std::string&, double, double, int32, int32,
                  std::vector<uint8>*) override
    {
        return false;
    }

    std::string Utf8(const char* text, int32 length) override
    {
        std::string out;
        if (text == nullptr || length <= 0)
            return out;
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
        const int size = int(strnlen(text, size_t(length)));
        out.reserve(size_t(size));
        for (int at = 0; at < size;) {
            uint32_t c = 0;
            int used = Decode(bytes + at, size - at, &c);
            if (used <= 0) {
                c = 0xfffd;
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

FontService& Fonts()
{
    static cairo::WebFonts service;
    return service;
}

std::unique_ptr<FrameBuffer> MakeFrameBuffer(int32 width, int32 height, bool antialias,
                                             PixelStore* store)
{
    return std::make_unique<CairoTarget>(width, height, antialias, store);
}

bool WritePng(FrameBuffer&, std::FILE*, std::string* error)
{
    if (error != nullptr)
        *error = "the browser's build writes no PNG";
    return false;
}

void DrawReadout(unsigned char*, int32, int32, int32, const char*)
{
}

}  // namespace kit
