/*
 * Finds the system's sans-serif face through fontconfig and measures text in it with cairo. The
 * first use builds one registry for the whole process, which holds the face, its options and a
 * scaled font for each size asked for. Height and Width take their scaled font from there. The
 * size cache has no lock, so it must not be used from several threads at once.
 */
#include "kit/backend/Fonts.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <cstring>
#include <map>
#include <string>

namespace kit::fonts {

namespace {

// When no font is found, face and options stay null and problem holds the reason, which Available
// passes on.
struct Registry {
    cairo_font_face_t* face = nullptr;
    cairo_font_options_t* options = nullptr;
    std::map<float, cairo_scaled_font_t*> sizes;
    std::string problem;

    Registry()
    {
        FcPattern* wanted = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif"));
        // Both substitutions must come before the match: they add the configured aliases and the
        // defaults it relies on.
        FcConfigSubstitute(nullptr, wanted, FcMatchPattern);
        FcDefaultSubstitute(wanted);
        FcResult result = FcResultNoMatch;
        FcPattern* match = FcFontMatch(nullptr, wanted, &result);
        FcPatternDestroy(wanted);
        FcChar8* file = nullptr;
        if (match == nullptr || FcPatternGetString(match, FC_FILE, 0, &file) != FcResultMatch) {
            problem = "no font found: fontconfig has no face for \"sans-serif\" "
                      "(install a font package such as fonts-dejavu-core)";
            if (match != nullptr)
                FcPatternDestroy(match);
            return;
        }
        face = cairo_ft_font_face_create_for_pattern(match);
        FcPatternDestroy(match);
        options = cairo_font_options_create();
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        // Without hinting, glyphs and advances are not snapped to whole pixels, so widths scale
        // with the size.
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    }

    cairo_scaled_font_t* At(float size)
    {
        // Written as a negation so that NaN is turned away too; as a map key it would break the
        // ordering.
        if (face == nullptr || !(size > 0))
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
        // A size that failed is stored as null, so it is not tried again.
        sizes.emplace(size, scaled);
        return scaled;
    }
};

Registry& Fonts()
{
    static Registry registry;
    return registry;
}

}  // namespace

uint16 DefaultFace()
{
    return 0;
}

bool Available(std::string* why)
{
    Registry& registry = Fonts();
    if (registry.face != nullptr)
        return true;
    if (why != nullptr)
        *why = registry.problem;
    return false;
}

cairo_scaled_font_t* Scaled(const BFont& font)
{
    return Fonts().At(font.Size());
}

font_height Height(const BFont& font)
{
    font_height height = {0, 0, 0};
    if (cairo_scaled_font_t* scaled = Scaled(font)) {
        cairo_font_extents_t extents;
        cairo_scaled_font_extents(scaled, &extents);
        height.ascent = float(extents.ascent);
        height.descent = float(extents.descent);
        // cairo's height is the distance between baselines, so what ascent and descent leave is
        // the leading: 14 - 11 - 2 gives 1.
        height.leading = float(extents.height - extents.ascent - extents.descent);
    }
    return height;
}

float Width(const BFont& font, const char* text, int32 length)
{
    cairo_scaled_font_t* scaled = Scaled(font);
    if (scaled == nullptr || text == nullptr || length <= 0)
        return 0;
    std::string bytes(text, strnlen(text, size_t(length)));
    cairo_text_extents_t extents;
    cairo_scaled_font_text_extents(scaled, bytes.c_str(), &extents);
    // The advance, not the width of the ink, so that trailing spaces count.
    return float(extents.x_advance);
}

}  // namespace kit::fonts
