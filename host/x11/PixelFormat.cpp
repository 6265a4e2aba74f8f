/*
 * Turns rows of 32-bit pixels, red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7, into a
 * display's pixel layout. Masks, Channels, Cube and Gray each fill three 256-entry tables whose
 * entries are added up; the sum is the pixel itself or, when there is a palette, an index into it
 * after a shift. Convert does this for whole rows, choosing a template before the loops so that
 * they carry no format tests, and Pixel does it for one colour. Three common layouts bypass the
 * tables but use the same Scale, so the results agree.
 */
#include "host/x11/PixelFormat.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace host {

namespace {

constexpr bool kBigEndian = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__;

int LowestBit(uint32_t mask)
{
    // __builtin_ctz is undefined for 0.
    return mask == 0 ? 0 : __builtin_ctz(mask);
}

int BitCount(uint32_t mask)
{
    return __builtin_popcount(mask);
}

// Channel value c of 0 ... 255 at the nearest of top + 1 steps.
constexpr uint32_t Scale(uint32_t c, uint32_t top)
{
    // 127 is half the divisor, so the division rounds: 128 with top 31 is (3968 + 127) / 255 = 16,
    // and 255 gives exactly top.
    return (c * top + 127) / 255;
}

// A channel's values for every c, in place at the mask.
void Channel(uint32_t* table, uint32_t mask)
{
    // The mask's bits must be adjacent, as only their lowest position and their count are used:
    // 0xf800 gives shift 11 and top 31, so 255 becomes 0xf800. An empty mask gives top 0 and a
    // table of zeros.
    const int shift = LowestBit(mask);
    const uint32_t top = (1u << std::min(BitCount(mask), 16)) - 1;
    for (uint32_t c = 0; c < 256; c++)
        table[c] = Scale(c, top) << shift;
}

// Shifting makes the result independent of the machine's own byte order: 0x112233 in three bytes
// is 11 22 33 with Msb, else 33 22 11.
template <int Bytes, bool Msb>
inline void Store(unsigned char* out, uint32_t pixel)
{
    for (int i = 0; i < Bytes; i++)
        out[i] = (unsigned char)(pixel >> (8 * (Msb ? Bytes - 1 - i : i)));
}

// The tables of a format, for the inner loop.
struct Tables {
    const uint32_t* red;
    const uint32_t* green;
    const uint32_t* blue;
    uint32_t fill;
    const uint32_t* palette;  // nullptr: masks
    size_t last;              // the palette's last index
    int shift;
};

// Any layout, one table per channel.
template <int Bytes, bool Msb, bool Indexed>
void ConvertRows(const Tables& t, const unsigned char* source, int32_t sourceStride,
                 unsigned char* destination, int32_t destinationStride, int32_t width,
                 int32_t height)
{
    for (int32_t y = 0; y < height; y++) {
        const unsigned char* in = source + size_t(y) * size_t(sourceStride);
        unsigned char* out = destination + size_t(y) * size_t(destinationStride);
        for (int32_t x = 0; x < width; x++) {
            uint32_t word;
            std::memcpy(&word, in + size_t(x) * 4, 4);
            // Added, not ORed: palette indices need the carry between channels, and for separate
            // masks both come to the same.
            uint32_t pixel = t.red[word >> 16 & 0xff] + t.green[word >> 8 & 0xff] +
                             t.blue[word & 0xff];
            if constexpr (Indexed)
                pixel = t.palette[std::min<size_t>(pixel >> t.shift, t.last)];
            else
                pixel |= t.fill;
            Store<Bytes, Msb>(out + size_t(x) * Bytes, pixel);
        }
    }
}

template <int Bytes, bool Msb>
void ConvertAny(const Tables& t, const unsigned char* source, int32_t sourceStride,
                unsigned char* destination, int32_t destinationStride, int32_t width,
                int32_t height)
{
    if (t.palette != nullptr)
        ConvertRows<Bytes, Msb, true>(t, source, sourceStride, destination, destinationStride,
                                      width, height);
    else
        ConvertRows<Bytes, Msb, false>(t, source, sourceStride, destination, destinationStride,
                                       width, height);
}

// The common layouts with their constants known, which the compiler turns
// into vector code: several times faster than the tables.
template <typename Word, bool Swap, int RedBits, int RedAt, int GreenBits, int GreenAt,
          int BlueBits, int BlueAt>
void ConvertFixed(const unsigned char* source, int32_t sourceStride, unsigned char* destination,
                  int32_t destinationStride, int32_t width, int32_t height)
{
    for (int32_t y = 0; y < height; y++) {
        // Rows of both are 4-byte aligned: cairo's strides, X's scanline pad.
        const uint32_t* in =
            reinterpret_cast<const uint32_t*>(source + size_t(y) * size_t(sourceStride));
        Word* out = reinterpret_cast<Word*>(destination + size_t(y) * size_t(destinationStride));
        for (int32_t x = 0; x < width; x++) {
            const uint32_t word = in[x];
            // With 5, 6 and 5 bits, 0x804020 gives steps 16, 16 and 4, so 0x8000 | 0x200 | 4 =
            // 0x8204; swapped, 0x0482.
            Word pixel = Word(Scale(word >> 16 & 0xff, (1u << RedBits) - 1) << RedAt |
                              Scale(word >> 8 & 0xff, (1u << GreenBits) - 1) << GreenAt |
                              Scale(word & 0xff, (1u << BlueBits) - 1) << BlueAt);
            if constexpr (Swap && sizeof(Word) == 2)
                pixel = __builtin_bswap16(pixel);
            else if constexpr (Swap)
                pixel = __builtin_bswap32(pixel);
            out[x] = pixel;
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
    // The fast path needs these exact masks and no fill, since ConvertFixed does not add fill
    // bits.
    if (fill == 0 && bitsPerPixel == 16 && red == 0xf800 && green == 0x7e0 && blue == 0x1f)
        format.fFixed = Fixed::Rgb565;
    else if (fill == 0 && bitsPerPixel == 16 && red == 0x7c00 && green == 0x3e0 && blue == 0x1f)
        format.fFixed = Fixed::Rgb555;
    else if (fill == 0 && bitsPerPixel == 32 && red == 0x3ff00000 && green == 0xffc00 &&
             blue == 0x3ff)
        format.fFixed = Fixed::Rgb30;
    return format;
}

// The entries must already sit at their place in the pixel, because Pixel and Convert merely add
// the three.
PixelFormat PixelFormat::Channels(const uint32_t red[256], const uint32_t green[256],
                                  const uint32_t blue[256], int bitsPerPixel, bool msbFirst)
{
    PixelFormat format;
    std::memcpy(format.fRed, red, sizeof format.fRed);
    std::memcpy(format.fGreen, green, sizeof format.fGreen);
    std::memcpy(format.fBlue, blue, sizeof format.fBlue);
    format.fBitsPerPixel = bitsPerPixel;
    format.fMsbFirst = msbFirst;
    return format;
}

// The pixels run with blue fastest, then green, then red, and must not be empty, as an empty
// palette marks a format without one. With 6 levels, 128 is step 3, so mid grey has index 3 * 36 +
// 3 * 6 + 3 = 129.
PixelFormat PixelFormat::Cube(int levels, std::vector<uint32_t> pixels, int bitsPerPixel,
                              bool msbFirst)
{
    PixelFormat format;
    const uint32_t top = uint32_t(std::max(levels, 2) - 1);
    for (uint32_t c = 0; c < 256; c++) {
        const uint32_t step = Scale(c, top);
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
    // In a 16-entry ramp full green is 0.587 * 15 = 8.8 steps; with the half from red's table the
    // shift by 16 gives entry 9. One red entry goes into each sum, so the half is counted exactly
    // once.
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

// The result is a number, not bytes in the display's order; the alpha bits are ignored.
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
    // ConvertFixed writes whole words in the machine's order, so it swaps when the display's order
    // differs. The table path passes fMsbFirst itself, as Store places each byte.
    const bool swap = fMsbFirst != kBigEndian;
    const auto fixed = [&](auto rows) {
        rows(source, sourceStride, destination, destinationStride, width, height);
    };
    switch (fFixed) {
    case Fixed::Rgb565:
        return swap ? fixed(ConvertFixed<uint16_t, true, 5, 11, 6, 5, 5, 0>)
                    : fixed(ConvertFixed<uint16_t, false, 5, 11, 6, 5, 5, 0>);
    case Fixed::Rgb555:
        return swap ? fixed(ConvertFixed<uint16_t, true, 5, 10, 5, 5, 5, 0>)
                    : fixed(ConvertFixed<uint16_t, false, 5, 10, 5, 5, 5, 0>);
    case Fixed::Rgb30:
        return swap ? fixed(ConvertFixed<uint32_t, true, 10, 20, 10, 10, 10, 0>)
                    : fixed(ConvertFixed<uint32_t, false, 10, 20, 10, 10, 10, 0>);
    case Fixed::Generic:
        break;
    }
    // The pointers lead into this object, which must stay unchanged during the conversion. Testing
    // for an empty palette keeps size() - 1 from wrapping round.
    const Tables t = {fRed, fGreen, fBlue, fFill, fPalette.empty() ? nullptr : fPalette.data(),
                      fPalette.empty() ? 0 : fPalette.size() - 1, fShift};
    const auto run = [&](auto rows) {
        rows(t, source, sourceStride, destination, destinationStride, width, height);
    };
    // One-byte pixels have no byte order. Sizes other than 8, 16 and 24 are written as four bytes.
    switch (fBitsPerPixel) {
    case 8:
        run(ConvertAny<1, false>);
        break;
    case 16:
        fMsbFirst ? run(ConvertAny<2, true>) : run(ConvertAny<2, false>);
        break;
    case 24:
        fMsbFirst ? run(ConvertAny<3, true>) : run(ConvertAny<3, false>);
        break;
    default:
        fMsbFirst ? run(ConvertAny<4, true>) : run(ConvertAny<4, false>);
        break;
    }
}

int PixelFormat::CubeLevels(int colormapSize)
{
    // Room left for the desktop's own colours: a 6x6x6 cube in 256 cells.
    int levels = 2;
    // 256 cells allow 224: 6 cubed is 216 and fits, 7 cubed is 343 and does not. Two levels are
    // the floor, even for a map of fewer than 8 cells.
    while ((levels + 1) * (levels + 1) * (levels + 1) <= colormapSize * 7 / 8)
        levels++;
    return levels;
}

}  // namespace host
