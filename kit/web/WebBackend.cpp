// The drawing backend in the browser (kit/Backend.h): the cairo frame
// buffer, built for WebAssembly; text is the cairo backend's font service
// over the face the page carries (CarriedFace.cpp). The page shows frames on
// a canvas: it draws no readout, and writes no PNG (kit/NoPng.cpp).
#include "kit/Backend.h"
#include "kit/cairo/CairoTarget.h"

#include <cstdio>
#include <string>

namespace kit {

std::unique_ptr<FrameBuffer> MakeFrameBuffer(int32 width, int32 height, bool antialias,
                                             PixelStore* store)
{
    return std::make_unique<CairoTarget>(width, height, antialias, store);
}

void DrawReadout(unsigned char*, int32, int32, int32, const char*)
{
}

}  // namespace kit
