// What a clip's file name asks for: the container and codec follow its
// extension.
#pragma once

#include <cstdint>
#include <string>

namespace host::record {

enum class Kind { Mp4, Webm, Gif, Webp, Apng };

struct ClipFormat {
    Kind kind = Kind::Mp4;
    const char* name = "";     // for messages: "H.264 in MP4"
    const char* muxer = "";    // libavformat's name; empty for WebP (libwebp)
    const char* encoder = "";  // libavcodec's name; empty for WebP
    bool lossless = false;
    bool evenSides = false;    // 4:2:0 H.264 needs an even width and height
    int32_t maxSide = 0;       // the largest width or height
    int64_t maxPixels = 0;     // the largest width x height
};

// By the extension of path, in any case; false with a one-line reason.
bool FormatFor(const std::string& path, ClipFormat* format, std::string* error);

// Whether this machine's libraries can write the format; false with a reason.
bool CanWrite(const ClipFormat& format, std::string* error);

}  // namespace host::record
