/*
 * Turns a font size into a cairo scaled font and uses it to measure text, clean it and render it
 * to a coverage mask. State lives in one registry, built on first use: it asks FindFace for the
 * platform's face, proves it by making one size, then caches a scaled font for each size
 * requested. Measuring and drawing both go through Scaled, so a width computed here matches what
 * the frame buffer paints. Utf8 has to run before text reaches cairo, because Measure and Coverage
 * pass their string on as it is.
 */
#include "kit/cairo/CairoFonts.h"

#include <cairo.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

namespace kit::cairo {

namespace {

// Who says so on standard error: the program's name where the C library
// keeps it; the backend also builds where it does not.
const char* Program()
{
#ifdef __GLIBC__
    return program_invocation_short_name;
#else
    return "quorvels";
#endif
}

// Either face is set and problem has no bearing, or face is null and problem holds the reason that
// At prints and Available returns. The registry owns the scaled fonts; nothing destroys one after
// the constructor, so pointers handed out stay valid.
struct Registry {
    cairo_font_face_t* face = nullptr;
    cairo_font_options_t* options = nullptr;
    // Keyed by the exact float, so 12 and 12.5 are separate entries. A null value records a size
    // cairo refused, which saves trying it again.
    std::map<float, cairo_scaled_font_t*> sizes;
    std::string file;
    std::string problem;
    bool warned = false;

    Registry()
    {
        // These options go into each scaled font. With metric hinting off, advances keep their
        // fractions instead of being rounded to whole pixels.
        options = cairo_font_options_create();
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);

        FoundFace found = FindFace();
        face = found.face;
        file = found.file;
        problem = found.problem;
        // At is called directly in the test below. Going through Scaled would re-enter Faces while
        // its static is still being constructed, which is undefined behaviour.
        if (face == nullptr)
            return;
        // The face is read only when a size is made; a stale one shows here.
        if (cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS || At(12) == nullptr) {
            // A failed trial leaves a null entry for size 12, hence the null check. Scaled fonts
            // go before the face they were made from.
            for (auto& entry : sizes) {
                if (entry.second != nullptr)
                    cairo_scaled_font_destroy(entry.second);
            }
            sizes.clear();
            cairo_font_face_destroy(face);
            face = nullptr;
            problem = found.unloadable;
            file.clear();
        }
    }

    // Returns a borrowed pointer: callers must not destroy it. The first request for a size
    // creates the font, later ones find it in the map.
    cairo_scaled_font_t* At(float size)
    {
        if (face == nullptr) {
            // Once, so that a module drawing text without fonts is not blank in silence.
            if (!warned) {
                std::fprintf(stderr, "%s: %s; text is not drawn\n", Program(),
                             problem.c_str());
                warned = true;
            }
            return nullptr;
        }
        // Written as a negation so that NaN is refused too; as a map key it would break the
        // ordering.
        if (!(size > 0))
            return nullptr;
        auto found = sizes.find(size);
        if (found != sizes.end())
            return found->second;
        cairo_matrix_t matrix, identity;
        // The size is in the font matrix and the device matrix is identity, so one unit is one
        // pixel and extents come back in pixels.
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

// The masks cover whole groups: 0xd812 & 0xfffff800 gives 0xd800, a surrogate, and 0x1fffe &
// 0xfffe gives 0xfffe, a non-character of plane 1.
bool Drawable(uint32_t c)
{
    // What cairo accepts: no surrogates, no non-characters, nothing past
    // U+10FFFF; and no NUL from an overlong form, which would cut the text.
    return c != 0 && c < 0x110000 && (c & 0xfffff800) != 0xd800 && (c < 0xfdd0 || c > 0xfdef) &&
           (c & 0xfffe) != 0xfffe;
}

}  // namespace

cairo_scaled_font_t* Scaled(const BFont& font)
{
    return Faces().At(font.Size());
}

namespace {

// Cleaned text through cairo's own measure; false without a face.
bool Extents(const BFont& font, const std::string& text, cairo_text_extents_t* extents)
{
    cairo_scaled_font_t* scaled = Scaled(font);
    if (scaled == nullptr)
        return false;
    cairo_scaled_font_text_extents(scaled, text.c_str(), extents);
    return true;
}

class CairoFonts final : public FontService {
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

    std::string FaceFile() override { return Faces().file; }

    font_height Height(const BFont& font) override
    {
        font_height height = {0, 0, 0};
        if (cairo_scaled_font_t* scaled = Scaled(font)) {
            cairo_font_extents_t extents;
            cairo_scaled_font_extents(scaled, &extents);
            height.ascent = float(extents.ascent);
            height.descent = float(extents.descent);
            // Cairo's height is the distance between baselines, so what ascent and descent leave
            // over is the line gap: height 14, ascent 11 and descent 2 give a leading of 1.
            height.leading = float(extents.height - extents.ascent - extents.descent);
        }
        return height;
    }

    float Width(const BFont& font, const char* text, int32 length) override
    {
        if (text == nullptr || length <= 0)
            return 0;
        // Tested before the text is cleaned, and it is what allows the result of Extents to be
        // ignored below.
        if (Scaled(font) == nullptr)
            return 0;
        cairo_text_extents_t extents;
        Extents(font, Utf8(text, length), &extents);
        // The advance, not the ink width, so trailing spaces count.
        return float(extents.x_advance);
    }

    bool Measure(const BFont& font, const std::string& text, TextBox* box) override
    {
        cairo_text_extents_t extents;
        if (!Extents(font, text, &extents))
            return false;
        // The box is relative to the baseline origin, so top is negative for ink above the
        // baseline.
        box->left = extents.x_bearing;
        box->top = extents.y_bearing;
        box->width = extents.width;
        box->height = extents.height;
        return true;
    }

    bool Coverage(const BFont& font, const std::string& text, double x, double y, int32 width,
                  int32 height, std::vector<uint8>* alpha) override
    {
        cairo_scaled_font_t* scaled = Scaled(font);
        if (scaled == nullptr || width <= 0 || height <= 0)
            return false;
        // A new surface starts fully transparent, and the default opaque source leaves just the
        // glyphs' coverage in the alpha channel.
        cairo_surface_t* coverage = cairo_image_surface_create(CAIRO_FORMAT_A8, width, height);
        cairo_t* cr = cairo_create(coverage);
        cairo_set_scaled_font(cr, scaled);
        cairo_move_to(cr, x, y);
        cairo_show_text(cr, text.c_str());
        cairo_destroy(cr);
        cairo_surface_flush(coverage);
        const unsigned char* data = cairo_image_surface_get_data(coverage);
        const int stride = cairo_image_surface_get_stride(coverage);
        bool ok = data != nullptr;
        if (ok) {
            // Cairo pads its rows and the result has none: at width 5 the stride is 8, so each row
            // is copied separately. On failure alpha is left as it was.
            alpha->resize(size_t(width) * size_t(height));
            for (int32 row = 0; row < height; row++)
                std::memcpy(alpha->data() + size_t(row) * size_t(width),
                            data + size_t(row) * size_t(stride), size_t(width));
        }
        cairo_surface_destroy(coverage);
        return ok;
    }

    std::string Utf8(const char* text, int32 length) override;
};

std::string CairoFonts::Utf8(const char* text, int32 length)
{
    std::string out;
    if (text == nullptr || length <= 0)
        return out;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
    // length counts bytes and is an upper limit; a NUL before it ends the text.
    const int size = int(strnlen(text, size_t(length)));
    out.reserve(size_t(size));
    for (int at = 0; at < size;) {
        uint32_t c = 0;
        int used = DecodeUtf8(bytes + at, size - at, &c);
        // A malformed byte is replaced alone and reading resumes at the next one, so progress is
        // certain. A well-formed but undrawable sequence is skipped whole: EF BF BF becomes a
        // single U+FFFD.
        if (used <= 0) {
            c = 0xfffd;
            used = 1;
        } else if (!Drawable(c)) {
            c = 0xfffd;
        }
        EncodeUtf8(c, &out);
        at += used;
    }
    return out;
}

}  // namespace

}  // namespace kit::cairo

namespace kit {

FontService& Fonts()
{
    static cairo::CairoFonts service;
    return service;
}

}  // namespace kit
