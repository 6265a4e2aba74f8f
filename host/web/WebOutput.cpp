#include "host/web/WebOutput.h"

#include <cstdlib>
#include <cstring>

#include "kit/Backend.h"

namespace host {

WebOutput::WebOutput(int32 width, int32 height, bool antialias)
    : BufferOutput(width, height, antialias)
{
}

bool WebOutput::Open(std::string* error)
{
    if (!BufferOutput::Open(error))
        return false;
    // Room for a whole frame's copy now, so that a view too large for the
    // page's memory is known before the first frame.
    const int32 width = fBuffer->Width();
    const int32 height = fBuffer->Height();
    fRgbaSize = size_t(width) * size_t(height) * 4;
    fRgba.reset(static_cast<unsigned char*>(std::malloc(fRgbaSize)));
    if (fRgba == nullptr) {
        fRgbaSize = 0;
        fBuffer.reset();
        *error = "no memory for a " + std::to_string(width) + "x" + std::to_string(height) + " picture";
        return false;
    }
    return true;
}

bool WebOutput::Present(const kit::DirtyRegion& dirty, std::string*)
{
    // Only noted: the boxes are copied when the page takes them, from the
    // picture as it is then.
    for (const kit::PixelBox& whole : dirty) {
        kit::PixelBox box = whole.Within(fBuffer->Width(), fBuffer->Height());
        if (!box.Empty())
            fShown.Include(box);
    }
    return true;
}

void WebOutput::Free::operator()(unsigned char* p) const
{
    std::free(p);
}

bool WebOutput::Resize(int32 width, int32 height)
{
    if (!ResizeNow(width, height))
        return false;
    return Present(fBuffer->TakeDirty(), nullptr);
}

int WebOutput::TakeShown()
{
    const int32 width = fBuffer->Width();
    const int32 height = fBuffer->Height();
    size_t bytes = 0;
    for (const kit::PixelBox& whole : fShown) {
        const kit::PixelBox box = whole.Within(width, height);
        if (!box.Empty())
            bytes += size_t(box.Width()) * size_t(box.Height()) * 4;
    }
    if (bytes > fRgbaSize) {
        // Failing here is reported, not fatal: the page can go on smaller.
        unsigned char* grown = static_cast<unsigned char*>(std::malloc(bytes));
        if (grown == nullptr) {
            fShown.Clear();
            return -2;
        }
        fRgba.reset(grown);
        fRgbaSize = bytes;
    }
    const unsigned char* data = fBuffer->Data();
    const size_t stride = size_t(fBuffer->Stride());
    unsigned char* to = fRgba.get();
    int count = 0;
    for (const kit::PixelBox& whole : fShown) {
        const kit::PixelBox box = whole.Within(width, height);
        if (box.Empty())
            continue;
        for (int32 y = box.top; y <= box.bottom; y++) {
            const unsigned char* from = data + size_t(y) * stride + size_t(box.left) * 4;
            // 0xAARRGGBB words to R, G, B, A bytes, opaque: two pixels at a
            // time, the copy being most of what a frame costs the page.
            int32 n = box.Width();
            for (; n >= 2; n -= 2, from += 8, to += 8) {
                uint64_t two;
                std::memcpy(&two, from, 8);
                two = 0xff000000ff000000u | (two & 0x0000ff000000ff00u) |
                      ((two >> 16) & 0x000000ff000000ffu) | ((two & 0x000000ff000000ffu) << 16);
                std::memcpy(to, &two, 8);
            }
            if (n == 1) {
                uint32_t word;
                std::memcpy(&word, from, 4);
                word = 0xff000000u | ((word >> 16) & 0xffu) | (word & 0xff00u) | ((word & 0xffu) << 16);
                std::memcpy(to, &word, 4);
                to += 4;
            }
        }
        fBoxes[count * 4 + 0] = box.left;
        fBoxes[count * 4 + 1] = box.top;
        fBoxes[count * 4 + 2] = box.Width();
        fBoxes[count * 4 + 3] = box.Height();
        count++;
    }
    fShown.Clear();
    return count;
}

}  // namespace host
