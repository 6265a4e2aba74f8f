// How a visual's pixels are laid out in an image the X server reads, and the
// conversion from the frame buffer's 0xAARRGGBB words into it. Knows nothing
// of Xlib, so that every layout can be checked without a server.
#pragma once

#include <cstdint>
#include <vector>

namespace host {

class PixelFormat {
public:
    // Channels at bit masks (true or direct colour); fill is set in every
    // pixel (the alpha bits of a 32-bit visual).
    static PixelFormat Masks(uint32_t red, uint32_t green, uint32_t blue, uint32_t fill,
                             int bitsPerPixel, bool msbFirst);
    // Each channel's pixel part for every value 0 ... 255, as a direct-colour
    // map of someone else's gives them.
    static PixelFormat Channels(const uint32_t red[256], const uint32_t green[256],
                                const uint32_t blue[256], int bitsPerPixel, bool msbFirst);
    // A colour cube of levels per channel: the pixel of cube step (r, g, b)
    // is pixels[(r * levels + g) * levels + b].
    static PixelFormat Cube(int levels, std::vector<uint32_t> pixels, int bitsPerPixel,
                            bool msbFirst);
    // A grey ramp: the pixel of grey step i (of ramp.size(), black first) is ramp[i].
    static PixelFormat Gray(std::vector<uint32_t> ramp, int bitsPerPixel, bool msbFirst);

    // The pixel value for one frame-buffer word.
    uint32_t Pixel(uint32_t argb) const;
    int BitsPerPixel() const { return fBitsPerPixel; }
    bool MsbFirst() const { return fMsbFirst; }

    // Converts width x height words from source rows into pixels of this
    // format at destination rows.
    void Convert(const unsigned char* source, int32_t sourceStride, unsigned char* destination,
                 int32_t destinationStride, int32_t width, int32_t height) const;

    // Steps per channel that some visual of this layout can tell apart.
    static int CubeLevels(int colormapSize);

private:
    PixelFormat() = default;

    // A layout with a loop of its own.
    enum class Fixed { Generic, Rgb565, Rgb555, Rgb30 };
    Fixed fFixed = Fixed::Generic;
    // A pixel is the sum of one entry per channel, looked up in the palette
    // (shifted down by fShift) when there is one.
    uint32_t fRed[256] = {};
    uint32_t fGreen[256] = {};
    uint32_t fBlue[256] = {};
    uint32_t fFill = 0;
    std::vector<uint32_t> fPalette;
    int fShift = 0;
    int fBitsPerPixel = 32;
    bool fMsbFirst = false;
};

}  // namespace host
