// The face on Linux: fontconfig's match for sans-serif, and fontconfig's
// reading of UTF-8.
#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>

#include "kit/cairo/CairoFonts.h"

namespace kit::cairo {

namespace {

const char* const kFamily = "sans-serif";

// Fills path and index only when a file is found; on false both are as the caller left them.
bool Match(std::string* path, int* index)
{
    FcPattern* wanted = FcNameParse(reinterpret_cast<const FcChar8*>(kFamily));
    if (wanted == nullptr)
        return false;
    // Both substitutions must precede the match: the first applies the configured rules for the
    // family, the second fills in properties still unset.
    FcConfigSubstitute(nullptr, wanted, FcMatchPattern);
    FcDefaultSubstitute(wanted);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, wanted, &result);
    FcPatternDestroy(wanted);
    FcChar8* name = nullptr;
    // name points into match's own memory, so the path has to be copied before the pattern is
    // destroyed.
    bool found = match != nullptr && FcPatternGetString(match, FC_FILE, 0, &name) == FcResultMatch;
    if (found) {
        *path = reinterpret_cast<const char*>(name);
        if (FcPatternGetInteger(match, FC_INDEX, 0, index) != FcResultMatch)
            *index = 0;
    }
    if (match != nullptr)
        FcPatternDestroy(match);
    return found;
}

}  // namespace

// Does not prove that the file can be read. It prepares unloadable for that case, and the registry
// reports it if making a size fails.
FoundFace FindFace()
{
    FoundFace found;
    int index = 0;
    if (!Match(&found.file, &index)) {
        found.file.clear();
        found.problem = std::string("no font found: fontconfig has no face for \"") + kFamily +
                        "\" (install a font package such as fonts-dejavu-core)";
        return found;
    }
    // Only the file goes to cairo: the rendering options are ours, so
    // text is antialiased and measured alike whatever the user's
    // fontconfig settings ask for.
    FcPattern* only = FcPatternCreate();
    FcPatternAddString(only, FC_FILE, reinterpret_cast<const FcChar8*>(found.file.c_str()));
    // Selects the face within a collection file; 0 is the first.
    FcPatternAddInteger(only, FC_INDEX, index);
    found.face = cairo_ft_font_face_create_for_pattern(only);
    FcPatternDestroy(only);
    found.unloadable = "cannot load the font file " + found.file + ", fontconfig's face for \"" +
                       kFamily + "\"";
    return found;
}

int DecodeUtf8(const unsigned char* text, int size, uint32_t* c)
{
    // Starts at 0, so a malformed sequence stores 0 rather than leaving c unset.
    FcChar32 value = 0;
    int used = FcUtf8ToUcs4(text, &value, size);
    *c = value;
    return used;
}

void EncodeUtf8(uint32_t c, std::string* out)
{
    // The array holds the longest sequence fontconfig writes. No terminator is added, so the
    // returned count sets how much is appended.
    FcChar8 encoded[FC_UTF8_MAX_LEN];
    int n = FcUcs4ToUtf8(c, encoded);
    out->append(reinterpret_cast<const char*>(encoded), size_t(n));
}

}  // namespace kit::cairo
