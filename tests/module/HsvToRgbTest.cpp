#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <string>

#include "tests/support/Recorder.h"

namespace {

struct HsvCase {
    float hue, saturation, value, alpha;
    int red, green, blue, alphaByte;
};

const float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

class HsvToRgb : public testing::TestWithParam<HsvCase> {};

TEST_P(HsvToRgb, GivesTheTruncatedBytes)
{
    const HsvCase& c = GetParam();
    test::OpenQuorvel saver;
    rgb_color rgb = saver.hsv_to_rgb({c.hue, c.saturation, c.value, c.alpha});
    EXPECT_EQ(rgb.red, c.red);
    EXPECT_EQ(rgb.green, c.green);
    EXPECT_EQ(rgb.blue, c.blue);
    EXPECT_EQ(rgb.alpha, c.alphaByte);
}

INSTANTIATE_TEST_SUITE_P(Cases, HsvToRgb, testing::Values(
    // Sectors and truncation (0.5 gives 127, never 128).
    HsvCase{0, 0.5f, 1, 1, 255, 127, 127, 255},
    HsvCase{30, 1, 1, 1, 255, 127, 0, 255},
    HsvCase{330, 1, 1, 1, 255, 0, 127, 255},
    HsvCase{120, 1, 1, 1, 0, 255, 0, 255},
    HsvCase{200, 0.5f, 0.8f, 1, 102, 170, 204, 255},
    HsvCase{60, 0.3f, 0.7f, 1, 178, 178, 124, 255},
    HsvCase{359.9f, 1, 1, 1, 255, 0, 0, 255},
    // Hue folds: the magnitude first, then the remainder.
    HsvCase{-30, 1, 1, 1, 255, 127, 0, 255},
    HsvCase{360, 1, 1, 1, 255, 0, 0, 255},
    HsvCase{750, 1, 1, 1, 255, 127, 0, 255},
    // Saturation and value outside 0 ... 1 wrap; exactly 1 stays.
    HsvCase{0, 1.5f, 1, 1, 255, 127, 127, 255},
    HsvCase{0, -0.25f, 1, 1, 255, 191, 191, 255},
    HsvCase{0, 2.0f, 1, 1, 255, 255, 255, 255},
    HsvCase{120, 1, 1.5f, 1, 0, 127, 0, 255},
    // Alpha is not folded: only the low 8 bits of the truncated product.
    HsvCase{120, 1, 1, 0, 0, 255, 0, 0},
    HsvCase{120, 1, 1, 2, 0, 255, 0, 254},
    HsvCase{120, 1, 1, -1, 0, 255, 0, 1},
    // No hue sector: black, alpha as usual.
    HsvCase{kNaN, 1, 1, 1, 0, 0, 0, 255},
    HsvCase{kInf, 1, 1, 1, 0, 0, 0, 255},
    HsvCase{-kInf, 0.5f, 0.5f, 1, 0, 0, 0, 255},
    // Odd inputs never reach an undefined conversion.
    HsvCase{0, kNaN, 1, 1, 255, 0, 0, 255},
    HsvCase{0, 1, kInf, 1, 0, 0, 0, 255},
    HsvCase{0, 1, 1, kNaN, 255, 0, 0, 0},
    HsvCase{0, 1, 1, 1e30f, 255, 0, 0, 0},
    HsvCase{0, 1, 1, -kInf, 255, 0, 0, 0}),
    // Named for the inputs, e.g. H359_9S1V1A1: a name may hold only
    // letters, digits and underscores.
    [](const testing::TestParamInfo<HsvCase>& info) {
        std::string name;
        for (auto [letter, v] : {std::pair{'H', info.param.hue}, {'S', info.param.saturation},
                                 {'V', info.param.value}, {'A', info.param.alpha}}) {
            char text[32];
            std::snprintf(text, sizeof text, "%g", double(v));
            name += letter;
            for (const char* c = text; *c != '\0'; c++)
                name += *c == '.' ? '_' : *c == '-' ? 'm' : *c == '+' ? 'p' : *c;
        }
        return name;
    });

}  // namespace
