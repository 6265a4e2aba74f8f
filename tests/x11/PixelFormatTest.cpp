// The conversion from the frame buffer's words into a visual's pixels, for
// each bit layout and both byte orders, without a server.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <vector>

#include "host/x11/PixelFormat.h"

namespace {

using host::PixelFormat;
using Bytes = std::vector<unsigned>;

// Orange (255, 128, 0) then azure (0, 64, 255), opaque.
const uint32_t kWords[2] = {0xffff8000u, 0xff0040ffu};

struct Layout {
    const char* name;
    PixelFormat format;
    Bytes expected;  // the two pixels as the server reads them
};
// GoogleTest finds this by argument-dependent lookup and puts the name in its messages; without it
// a failing case would be described by the raw bytes of the struct.
void PrintTo(const Layout& layout, std::ostream* out)
{
    *out << layout.name;
}

// An entry is first plus its index, so an expected pixel tells which table entry was chosen: with
// first 16, pixel 214 is entry 198. A count of 0 gives an empty table.
std::vector<uint32_t> Numbered(size_t count, uint32_t first)
{
    std::vector<uint32_t> pixels(count);
    for (size_t i = 0; i < count; i++)
        pixels[i] = first + uint32_t(i);
    return pixels;
}

// Eight bytes hold two pixels of the widest layout here, 32 bits. The result is cut to the bytes
// the format fills, so the packed 24-bit layouts give six and the 8-bit ones two.
Bytes Convert(const PixelFormat& format)
{
    unsigned char out[8] = {};
    format.Convert(reinterpret_cast<const unsigned char*>(kWords), 8, out, 8, 2, 1);
    const int bytes = format.BitsPerPixel() / 8;
    return Bytes(out, out + 2 * bytes);
}

class Layouts : public ::testing::TestWithParam<Layout> {};

TEST_P(Layouts, ConvertToTheNearestStepInTheServersByteOrder)
{
    EXPECT_EQ(Convert(GetParam().format), GetParam().expected);
}

// Channels round to the nearest step. For 5-6-5, green 128 is 31.6 of 63 and becomes 32, so orange
// is 0xf800 | 32 << 5 = 0xfc00, stored as 00 fc or fc 00. A cube's index is red * n * n + green *
// n + blue: 5 * 36 + 3 * 6 + 0 = 198, plus 16 gives 214.
INSTANTIATE_TEST_SUITE_P(
    All, Layouts,
    ::testing::Values(
        Layout{"Rgb565Lsb", PixelFormat::Masks(0xf800, 0x7e0, 0x1f, 0, 16, false),
               {0x00, 0xfc, 0x1f, 0x02}},
        Layout{"Rgb565Msb", PixelFormat::Masks(0xf800, 0x7e0, 0x1f, 0, 16, true),
               {0xfc, 0x00, 0x02, 0x1f}},
        Layout{"Rgb555Lsb", PixelFormat::Masks(0x7c00, 0x3e0, 0x1f, 0, 16, false),
               {0x00, 0x7e, 0x1f, 0x01}},
        Layout{"Rgb888Packed24Lsb", PixelFormat::Masks(0xff0000, 0xff00, 0xff, 0, 24, false),
               {0x00, 0x80, 0xff, 0xff, 0x40, 0x00}},
        Layout{"Rgb888Packed24Msb", PixelFormat::Masks(0xff0000, 0xff00, 0xff, 0, 24, true),
               {0xff, 0x80, 0x00, 0x00, 0x40, 0xff}},
        Layout{"Bgr888In32Msb", PixelFormat::Masks(0xff, 0xff00, 0xff0000, 0, 32, true),
               {0x00, 0x00, 0x80, 0xff, 0x00, 0xff, 0x40, 0x00}},
        Layout{"Argb32Msb", PixelFormat::Masks(0xff0000, 0xff00, 0xff, 0xff000000, 32, true),
               {0xff, 0xff, 0x80, 0x00, 0xff, 0x00, 0x40, 0xff}},
        Layout{"Rgb30Lsb", PixelFormat::Masks(0x3ff00000, 0xffc00, 0x3ff, 0, 32, false),
               {0x00, 0x08, 0xf8, 0x3f, 0xff, 0x07, 0x04, 0x00}},
        Layout{"Rgb30Msb", PixelFormat::Masks(0x3ff00000, 0xffc00, 0x3ff, 0, 32, true),
               {0x3f, 0xf8, 0x08, 0x00, 0x00, 0x04, 0x07, 0xff}},
        // Cube steps (5, 3, 0) and (0, 1, 5) of six, pixel values from 16 up.
        Layout{"Cube6In8", PixelFormat::Cube(6, Numbered(216, 16), 8, false), {214, 27}},
        // Luma 151 and 67 of 255 on a ramp of four greys.
        Layout{"Gray4In8", PixelFormat::Gray(Numbered(4, 100), 8, false), {102, 101}},
        Layout{"Cube2In16Msb", PixelFormat::Cube(2, Numbered(8, 0x1230), 16, true),
               {0x12, 0x36, 0x12, 0x31}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PixelFormat, BlackAndWhiteReachTheEndsOfEveryChannel)
{
    struct Case {
        uint32_t red, green, blue, fill;
    };
    for (const Case& c : {Case{0xf800, 0x7e0, 0x1f, 0}, Case{0x7c00, 0x3e0, 0x1f, 0},
                          Case{0x3ff00000, 0xffc00, 0x3ff, 0}, Case{0xff, 0xff00, 0xff0000, 0xff000000}}) {
        SCOPED_TRACE(c.red);
        PixelFormat format = PixelFormat::Masks(c.red, c.green, c.blue, c.fill, 32, false);
        // Black must leave the colour masks empty and still carry the fill bits, which the last
        // case sets to 0xff000000.
        EXPECT_EQ(format.Pixel(0xff000000u), c.fill);
        EXPECT_EQ(format.Pixel(0xffffffffu), c.red | c.green | c.blue | c.fill);
    }
    PixelFormat gray = PixelFormat::Gray(Numbered(64, 0), 8, false);
    EXPECT_EQ(gray.Pixel(0xff000000u), 0u);
    EXPECT_EQ(gray.Pixel(0xffffffffu), 63u);
    // White is the last entry, 5 * 36 + 5 * 6 + 5 = 215; the table counts from 0, so pixel and
    // index agree.
    PixelFormat cube = PixelFormat::Cube(6, Numbered(216, 0), 8, false);
    EXPECT_EQ(cube.Pixel(0xffffffffu), 215u);
}

TEST(PixelFormat, RowsLandAtTheirStrides)
{
    // A 2x2 box out of a 3-word-wide source, into rows of 6 bytes.
    const uint32_t source[6] = {0xff0000ffu, 0xff00ff00u, 0xdeadbeefu,
                                0xffff0000u, 0xffffffffu, 0xdeadbeefu};
    unsigned char out[12];
    // The marker shows whether the two spare bytes after each row's four bytes of pixels are left
    // alone.
    std::memset(out, 0xaa, sizeof out);
    // The source stride is 12 bytes, three words, though two are converted; taking the stride from
    // the width instead would start the second row at 0xdeadbeef.
    PixelFormat::Masks(0xf800, 0x7e0, 0x1f, 0, 16, false)
        .Convert(reinterpret_cast<const unsigned char*>(source), 12, out, 6, 2, 2);
    const Bytes expected = {0x1f, 0x00, 0xe0, 0x07, 0xaa, 0xaa,
                            0x00, 0xf8, 0xff, 0xff, 0xaa, 0xaa};
    EXPECT_EQ(Bytes(out, out + 12), expected);
}

}  // namespace
