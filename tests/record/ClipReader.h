// Reads a recorded clip back with the same libraries that wrote it (FFmpeg's,
// or libwebp's for WebP), frame by frame, as a player would.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cliptest {

struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> rgb;  // 0x00RRGGBB
};

struct Clip {
    std::string codec;   // libavcodec's name, "webp" for WebP
    std::string pixels;  // the decoder's pixel format, "" for WebP
    int width = 0;
    int height = 0;
    int64_t frames = 0;
    double rate = 0;     // frames per second, from the frames' own times
    double seconds = 0;  // from the first frame's start to the last one's end
    Image last;
};

bool ReadClip(const std::string& path, Clip* clip, std::string* error);
bool ReadPng(const std::string& path, Image* image, std::string* error);

// Mean absolute difference per channel (0..255); -1 when sizes differ.
double MeanDifference(const Image& a, const Image& b);

}  // namespace cliptest
