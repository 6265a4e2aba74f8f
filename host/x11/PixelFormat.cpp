#include "host/x11/PixelFormat.h"

#include <algorithm>
#include <cstring>

namespace host {

namespace {

int LowestBit(uint32_t mask)
{
    return mask == 0 ? 0 : __builtin_ctz(mask);
}

int BitCount(uint32_t mask)
{
    return __builtin_popcount(mask);
}

// Channel value c of 0 ... 255 at the nearest step of a mask's range.
void Channel(uint32_t* table, uint32_t mask)
{
    const int shift = LowestBit(mask);
    const uint32_t top = BitCount(mask) >= 32 ? 0xffffffffu : (1u << BitCount(mask)) - 1;
    for (uint32_t c = 0; c < 256; c++)
        table[c] = uint32_t((uint64_t(c) * top + 127) / 255) << shift;
}

template <int Bytes, bool Msb>
void Store(unsigned char* out, uint32_t pixel)
{
    for (int i = 0; i < Bytes; i++) {
        const int byte = Msb ? Bytes - 1 - i : i;
        out[i] = (unsigned char)(pixel >> (8 * byte));
    }
}

template <int Bytes, bool Msb>
void ConvertRows(const PixelFormat& format, const unsigned char* source, int32_t sourceStride,
                 unsigned char* destination, int32_t destinationStride, int32_t width,
                 int32_t height)
{
    for (int32_t y = 0; y < height; y++) {
        const unsigned char* in = source + size_t(y) * size_t(sourceStride);
        unsigned char* out = destination + size_t(y) * size_t(destinationStride);
        for (int32_t x = 0; x < width; x++) {
            uint32_t word;
            std::memcpy(&word, in + size_t(x) * 4, 4);
            Store<Bytes, Msb>(out + size_t(x) * Bytes, format.Pixel(word));
        }
    }
}

}  // namespace

PixelFormat PixelFormat::Masks(uint32_t red, uint32_t green, uint32_t blue, uint32_t fill,
                               int bitsPerPixel, bool msbFirst)
{
    PixelFormat format;
    Channel(format.fRed, red);
    Channel(format.fGreen, green);
    Channel(format.fBlue, blue);
    format.fFill = fill;
    format.fBitsPerPixel = bitsPerPixel;
    format.fMsbFirst = msbFirst;
    return format;
}

PixelFormat PixelFormat::Cube(int levels, std::vector<uint32_t> pixels, int bitsPerPixel,
                              bool msbFirst)
{
    PixelFormat format;
    const uint32_t top = uint32_t(std::max(levels, 2) - 1);
    for (uint32_t c = 0; c < 256; c++) {
        const uint32_t step = (c * top + 127) / 255;
        format.fRed[c] = step * uint32_t(levels) * uint32_t(levels);
        format.fGreen[c] = step * uint32_t(levels);
        format.fBlue[c] = step;
    }
    format.fPalette = std::move(pixels);
    format.fBitsPerPixel = bitsPerPixel;
    format.fMsbFirst = msbFirst;
    return format;
}

PixelFormat PixelFormat::Gray(std::vector<uint32_t> ramp, int bitsPerPixel, bool msbFirst)
{
    PixelFormat format;
    // Luma weights in 16.16 fixed point, the rounding half in red's share.
    const double top = double(std::max<size_t>(ramp.size(), 2) - 1) * 65536.0 / 255.0;
    for (uint32_t c = 0; c < 256; c++) {
        format.fRed[c] = uint32_t(c * 0.299 * top) + 32768;
        format.fGreen[c] = uint32_t(c * 0.587 * top);
        format.fBlue[c] = uint32_t(c * 0.114 * top);
    }
    format.fShift = 16;
    format.fPalette = std::move(ramp);
    format.fBitsPerPixel = bitsPerPixel;
    format.fMsbFirst = msbFirst;
    return format;
}

uint32_t PixelFormat::Pixel(uint32_t argb) const
{
    const uint32_t sum = fRed[argb >> 16 & 0xff] + fGreen[argb >> 8 & 0xff] + fBlue[argb & 0xff];
    if (fPalette.empty())
        return sum | fFill;
    return fPalette[std::min<size_t>(sum >> fShift, fPalette.size() - 1)];
}

void PixelFormat::Convert(const unsigned char* source, int32_t sourceStride,
                          unsigned char* destination, int32_t destinationStride, int32_t width,
                          int32_t height) const
{
    const auto run = [&](auto rows) {
        rows(*this, source, sourceStride, destination, destinationStride, width, height);
    };
    switch (fBitsPerPixel) {
    case 8:
        run(ConvertRows<1, false>);
        break;
    case 16:
        fMsbFirst ? run(ConvertRows<2, true>) : run(ConvertRows<2, false>);
        break;
    case 24:
        fMsbFirst ? run(ConvertRows<3, true>) : run(ConvertRows<3, false>);
        break;
    default:
        fMsbFirst ? run(ConvertRows<4, true>) : run(ConvertRows<4, false>);
        break;
    }
}

int PixelFormat::CubeLevels(int colormapSize)
{
    // Room left for the desktop's own colours: a 6x6x6 cube in 256 cells.
    int levels = 2;
    while ((levels + 1) * (levels + 1) * (levels + 1) <= colormapSize * 7 / 8)
        levels++;
    return levels;
}

}  // namespace host
