// Encodes frames into a clip. Frames arrive as the frame buffer holds them
// (32-bit native-endian 0xAARRGGBB words) at any size; the writer scales them
// to the clip's size.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "host/record/ClipFormat.h"

namespace host::record {

struct ClipSettings {
    int32_t width = 0;   // the clip's size
    int32_t height = 0;
    double rate = 60;    // frames per second
    bool live = false;   // frames come at a display's pace: favour speed
    std::string path;    // the clip's name, for a spool beside it
};

// How far finishing has come: done of total steps; may be empty.
using Progress = std::function<void(int64_t done, int64_t total)>;

struct FrameView {
    const uint8_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;  // bytes
};

class ClipWriter {
public:
    virtual ~ClipWriter();
    // Ready to take frames; the clip goes to file, which must outlive the
    // writer. False with a one-line reason.
    virtual bool Begin(std::FILE* file, std::string* error) = 0;
    // One frame, shown from index / rate seconds on; indices only grow.
    virtual bool Add(const FrameView& frame, int64_t index, std::string* error) = 0;
    // The rest of the clip; false with a reason.
    virtual bool Finish(const Progress& progress, std::string* error) = 0;
};

std::unique_ptr<ClipWriter> MakeClipWriter(const ClipFormat& format, const ClipSettings& settings);

}  // namespace host::record
