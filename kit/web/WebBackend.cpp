// The drawing backend in the browser (kit/Backend.h): the cairo frame
// buffer, built for WebAssembly, its bytes in the order the page's canvas
// takes, so that the page shows them without a copy; text is the cairo
// backend's font service over the face the page carries (CarriedFace.cpp).
// The page draws no readout in the picture, and writes no PNG (kit/NoPng.cpp).
#include "kit/Backend.h"
#include "kit/cairo/CairoTarget.h"

#include <cstdio>
#include <string>

namespace kit {

std::unique_ptr<FrameBuffer> MakeFrameBuffer(int32 width, int32 height, bool antialias,
                                             PixelStore* store)
{
    return std::make_unique<CairoTarget>(width, height, antialias, store, PixelOrder::Rgba);
}

void DrawReadout(unsigned char*, int32, int32, int32, const char*)
{
}

}  // namespace kit
