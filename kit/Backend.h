// What a drawing backend supplies to the kit and the hosts: frame buffers,
// PNG images of them, its font service (kit/FontService.h) and the host's
// readout text. Each build links one backend: cairo's (kit/cairo/) on Linux
// and Windows, the browser's (kit/web/) over cairo's frame buffer.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "kit/FrameBuffer.h"

namespace kit {

// A black width x height frame buffer; store, when given, holds its pixels
// and must outlive it. Check Ok(). The browser's are in PixelOrder::Rgba,
// which its canvas takes as they are; every other backend's in Argb.
std::unique_ptr<FrameBuffer> MakeFrameBuffer(int32 width, int32 height, bool antialias,
                                             PixelStore* store = nullptr);

// The frame buffer's pixels as PNG, to an open file.
bool WritePng(FrameBuffer& buffer, std::FILE* out, std::string* error);

// Lays a line of readout text (white on translucent black, in the system's
// monospace face) over width x height pixels of 0xAARRGGBB words, rows stride
// bytes apart.
void DrawReadout(unsigned char* pixels, int32 stride, int32 width, int32 height,
                 const char* text);

}  // namespace kit
