/*
 * Turns a clip's path into a description of how to encode it, and tells whether the FFmpeg
 * libraries can do so. FormatFor copies a ClipFormat out of a constant table; CanWrite then looks
 * up the muxer and encoder names that it carries. Neither opens a file, and both set error only
 * when they return false.
 */
#include "host/record/ClipFormat.h"

#include <cctype>

#include "tools/Values.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
}

namespace host::record {

namespace {

struct Entry {
    const char* extension;
    ClipFormat format;
};

// The codecs' largest level for H.264 and VP9 (8192x4352 in pixels, 16384 on
// a side): past it encoders take gigabytes a frame and players refuse the
// clip. The rest are bounded by the largest frame FFmpeg's libraries make
// (just under 2^28 pixels, with padding) and WebP's 14-bit sides.
const int64_t kTopLevel = 35651584;
const int64_t kLargestFrame = 264000000;

// Rows fill ClipFormat by position, so they depend on its field order. Both limits count: 16384
// wide leaves an MP4 35651584 / 16384 = 2176 rows.
const Entry kFormats[] = {
    {"mp4", {Kind::Mp4, "H.264 in MP4", "mp4", "libx264", false, true, 16384, kTopLevel}},
    {"webm", {Kind::Webm, "VP9 in WebM", "webm", "libvpx-vp9", false, false, 16384, kTopLevel}},
    {"gif", {Kind::Gif, "GIF", "gif", "gif", false, false, 16384, kLargestFrame}},
    {"webp", {Kind::Webp, "animated WebP", "", "", true, false, 16383, kLargestFrame}},
    {"apng", {Kind::Apng, "animated PNG", "apng", "apng", true, false, 16384, kLargestFrame}},
    {"png", {Kind::Apng, "animated PNG", "apng", "apng", true, false, 16384, kLargestFrame}},
};

}  // namespace

bool FormatFor(const std::string& path, ClipFormat* format, std::string* error)
{
    // The folder goes first, so that a dot in it is not taken for the extension's: "a.gif/take"
    // has none.
    const size_t slash = path.rfind('/');
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    // The last dot counts: "a.b.GIF" gives "gif". A name like ".mp4" or "clip." gives an empty
    // extension, which matches no row.
    const size_t dot = base.rfind('.');
    std::string extension = dot == std::string::npos || dot == 0 ? "" : base.substr(dot + 1);
    for (char& c : extension)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    for (const Entry& entry : kFormats) {
        if (extension == entry.extension) {
            *format = entry.format;
            return true;
        }
    }
    *error = "cannot record to '" + rsrc::Printable(path) + "': " +
             (extension.empty() ? std::string("no extension") : "unknown extension '." + rsrc::Printable(extension) + "'") +
             " (use .mp4, .webm, .gif, .webp, .apng or .png)";
    return false;
}

bool CanWrite(const ClipFormat& format, std::string* error)
{
    // WebP's muxer and encoder names are empty, so the lookups below would wrongly report them as
    // lacking.
    if (format.kind == Kind::Webp)
        return true;
    std::string missing;
    // Only the first thing lacking is named; the filters, which GifWriter's two passes need, are
    // checked last.
    if (av_guess_format(format.muxer, nullptr, nullptr) == nullptr)
        missing = std::string("the ") + format.muxer + " muxer";
    else if (avcodec_find_encoder_by_name(format.encoder) == nullptr)
        missing = std::string("the ") + format.encoder + " encoder";
    else if (format.kind == Kind::Gif && (avfilter_get_by_name("palettegen") == nullptr ||
                                          avfilter_get_by_name("paletteuse") == nullptr))
        missing = "the palettegen and paletteuse filters";
    if (missing.empty())
        return true;
    *error = std::string("cannot record ") + format.name + ": this machine's FFmpeg libraries lack " +
             missing;
    return false;
}

}  // namespace host::record
