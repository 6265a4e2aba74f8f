/*
 * Steps hand-built blooms through StepBloom and DrawPetals on an off-screen canvas and checks the
 * resulting numbers, the recorded drawing calls and the pixels. MakeBloom leaves the radii and the
 * spread at zero, and StepBloom computes them, so the drawing tests take one step before
 * DrawPetals. The tests choose start phases one short of a round angle, because a step advances
 * the phase by one degree: 359 lands on 0 and 89 on 90. Each test builds its own canvas and saver,
 * so no state passes between them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "tests/support/Recorder.h"

namespace {

bloom MakeBloom(float x, float y, float dx, float dy, float phase, int32 petals)
{
    bloom b;
    // Fields with no argument, such as the radii and the spread, start at zero instead of holding
    // stack garbage.
    std::memset(&b, 0, sizeof b);
    b.x = x;
    b.y = y;
    b.dx = dx;
    b.dy = dy;
    b.phase = phase;
    b.hub_amplitude = 5;
    b.shoulder_amplitude = 20;
    b.tip_amplitude = 30;
    b.petal_count = petals;
    // The hue starts equal to the phase; StepBloom is expected to keep the two equal.
    b.color = {phase, 0.5f, 0.8f, 1};
    return b;
}

// One StepBloom call: the state before it and the state wanted after it. The values are small
// whole numbers, which floats hold exactly, so the test can compare with EXPECT_EQ.
struct ReflectCase {
    const char* name;
    float scrollX, scrollY;  // bounds origin
    float x, y, dx, dy;      // before the step
    float wantX, wantY, wantDx, wantDy;
};

class Reflection : public testing::TestWithParam<ReflectCase> {};

// A 640 x 480 view: width 639, height 479, whatever its origin.
TEST_P(Reflection, TurnsOnlyCentresThatLeftWhileMovingOut)
{
    const ReflectCase& c = GetParam();
    test::Canvas canvas(640, 480);
    // Scrolling moves the origin of the bounds but not their size: with scrollX 100 they run from
    // 100 to 739, and the width is still 639.
    canvas.view->ScrollTo(BPoint(c.scrollX, c.scrollY));
    test::OpenQuorvel saver;
    bloom b = MakeBloom(c.x, c.y, c.dx, c.dy, 10, 5);
    saver.StepBloom(b, canvas.view);
    EXPECT_EQ(b.x, c.wantX);
    EXPECT_EQ(b.y, c.wantY);
    EXPECT_EQ(b.dx, c.wantDx);
    EXPECT_EQ(b.dy, c.wantDy);
}

// The move comes first and the test of the new position second. From x 639 with dx 3 the centre
// goes to 642, stays there, and only dx turns to -3. In offsetWithinWidth 703 lies inside bounds
// ending at 739, yet it exceeds the width of 639 and turns.
INSTANTIATE_TEST_SUITE_P(Cases, Reflection, testing::Values(
    ReflectCase{"inside", 0, 0, 100, 100, 3, -2, 103, 98, 3, -2},
    // Landing exactly on the far edge keeps the velocity for that frame ...
    ReflectCase{"onRightEdge", 0, 0, 636, 100, 3, 1, 639, 101, 3, 1},
    // ... and the next step, now beyond it, reverses.
    ReflectCase{"beyondRightEdge", 0, 0, 639, 100, 3, 1, 642, 101, -3, 1},
    ReflectCase{"onBottomEdge", 0, 0, 10, 477, 1, 2, 11, 479, 1, 2},
    ReflectCase{"beyondBottomEdge", 0, 0, 10, 478, 1, 2, 11, 480, 1, -2},
    ReflectCase{"onLeftEdge", 0, 0, 2, 100, -2, 1, 0, 101, -2, 1},
    ReflectCase{"beyondLeftEdge", 0, 0, 1, 100, -2, 1, -1, 101, 2, 1},
    ReflectCase{"beyondTopEdge", 0, 0, 50, 0, 1, -1, 51, -1, 1, 1},
    // Outside but heading back in: left alone, never clamped.
    ReflectCase{"outsideComingBack", 0, 0, 700, -30, -3, 2, 697, -28, -3, 2},
    // Bounds not at 0: compared with the width and height, not right and bottom.
    ReflectCase{"offsetWithinWidth", 100, 50, 700, 470, 3, 3, 703, 473, -3, 3},
    ReflectCase{"offsetOnWidth", 100, 50, 636, 476, 3, 3, 639, 479, 3, 3},
    ReflectCase{"offsetBelowLeft", 100, 50, 50, 20, -3, -3, 47, 17, -3, -3}),
    [](const testing::TestParamInfo<ReflectCase>& info) { return std::string(info.param.name); });

TEST(StepBloom, FromPhase359WrapsToZeroWithUnitRadii)
{
    test::Canvas canvas(640, 480);
    test::OpenQuorvel saver;
    // 359 + 1 wraps to 0, where the sine is 0, so each radius is its amplitude times 0, plus 1.
    bloom b = MakeBloom(100, 100, 1, 1, 359, 6);
    saver.StepBloom(b, canvas.view);
    EXPECT_EQ(b.phase, 0);
    EXPECT_EQ(b.color.hue, 0);
    EXPECT_EQ(b.hub_radius, 1);
    EXPECT_EQ(b.shoulder_radius, 1);
    EXPECT_EQ(b.tip_radius, 1);
    // The width comes from the phase before the step: sin 1 degree x 180 / 6.
    float s = float(359 * kDegToRad);
    // Repeats the mix of float and double arithmetic so that the results can be equal to the last
    // bit; the next check uses the plain angle and therefore needs a tolerance.
    EXPECT_EQ(b.spread, float(double(fabsf(sinf(s))) * 180.0 / 6));
    EXPECT_NEAR(b.spread, std::sin(1 * M_PI / 180) * 30, 1e-4);
}

TEST(StepBloom, FromPhase89ReachesFullPulse)
{
    test::Canvas canvas(640, 480);
    test::OpenQuorvel saver;
    // 89 + 1 gives 90, where the sine is 1, so the radii reach amplitude + 1: 6, 21 and 31. The
    // spread still uses 89 degrees and comes to about 44.993, just under the full 180 / 4 = 45.
    bloom b = MakeBloom(100, 100, 1, 1, 89, 4);
    saver.StepBloom(b, canvas.view);
    EXPECT_EQ(b.phase, 90);
    EXPECT_EQ(b.hub_radius, b.hub_amplitude + 1);
    EXPECT_EQ(b.shoulder_radius, b.shoulder_amplitude + 1);
    EXPECT_EQ(b.tip_radius, b.tip_amplitude + 1);
    EXPECT_LT(b.spread, 45);
    EXPECT_NEAR(b.spread, std::sin(89 * M_PI / 180) * 45, 1e-4);
}

TEST(StepBloom, ChangesOnlyWhatMoves)
{
    test::Canvas canvas(640, 480);
    test::OpenQuorvel saver;
    bloom before = MakeBloom(100, 100, 2, -3, 45, 7);
    bloom b = before;
    for (int i = 0; i < 1000; i++)
        saver.StepBloom(b, canvas.view);
    // Reflections may have flipped the signs any number of times in 1000 steps, so only the
    // magnitudes can be checked.
    EXPECT_EQ(std::fabs(b.dx), 2);
    EXPECT_EQ(std::fabs(b.dy), 3);
    EXPECT_EQ(b.petal_count, before.petal_count);
    EXPECT_EQ(b.hub_amplitude, before.hub_amplitude);
    EXPECT_EQ(b.shoulder_amplitude, before.shoulder_amplitude);
    EXPECT_EQ(b.tip_amplitude, before.tip_amplitude);
    EXPECT_EQ(b.color.saturation, before.color.saturation);
    EXPECT_EQ(b.color.value, before.color.value);
    EXPECT_EQ(b.color.alpha, before.color.alpha);
    // 45 + 1000 = 1045, less two full turns of 360, leaves 325.
    EXPECT_EQ(b.phase, float(std::fmod(45 + 1000, 360)));
    EXPECT_EQ(b.color.hue, b.phase);
}

// Each petal: black fill, then the bloom's colour outline, over the same
// four corners: inner tip, side, outer tip, side.
TEST(DrawPetals, FillsBlackThenOutlinesEachPetalInTurn)
{
    test::Canvas canvas(640, 480);
    test::OpenQuorvel saver;
    bloom b = MakeBloom(320, 240, 1, 1, 89, 5);
    saver.StepBloom(b, canvas.view);
    rgb_color outline = saver.hsv_to_rgb(b.color);

    // Created after the step, so the list holds the calls of DrawPetals alone.
    test::Recorder recorder;
    saver.DrawPetals(b, canvas.view);
    std::vector<test::Call> calls = recorder.Take();
    ASSERT_EQ(calls.size(), 4u * 5);

    // The radii add up outwards: 5 + 1 = 6 for the inner tip, 6 + 21 = 27 for the sides and 27 +
    // 31 = 58 for the outer tip.
    const double r1 = b.hub_radius;
    const double r2 = r1 + b.shoulder_radius;
    const double r3 = r2 + b.tip_radius;
    for (int k = 1; k <= 5; k++) {
        const test::Call* petal = &calls[size_t(4 * (k - 1))];
        EXPECT_EQ(petal[0].op, "SetHighColor");
        EXPECT_EQ(petal[0].Numbers("color"), (std::vector<double>{0, 0, 0, 255}));
        EXPECT_EQ(petal[1].op, "FillPolygon");
        EXPECT_NE(petal[1].line.find("\"pattern\":\"high\""), std::string::npos);
        EXPECT_EQ(petal[2].op, "SetHighColor");
        EXPECT_EQ(petal[2].Numbers("color"),
                  (std::vector<double>{double(outline.red), double(outline.green),
                                       double(outline.blue), 255}));
        EXPECT_EQ(petal[3].op, "StrokePolygon");
        EXPECT_NE(petal[3].line.find("\"closed\":true"), std::string::npos);
        std::vector<double> fill = petal[1].Numbers("points");
        ASSERT_EQ(fill.size(), 8u);
        EXPECT_EQ(fill, petal[3].Numbers("points"));

        // Petals count from 1. With five petals and phase 90 the first lies at 72 + 90 = 162
        // degrees, the last at 360 + 90, which is 90 again.
        double theta = 360.0 / 5 * k + b.phase;
        double spread = b.spread;
        const double angles[4] = {theta, theta - spread, theta, theta + spread};
        const double radii[4] = {r1, r2, r3, r2};
        for (int i = 0; i < 4; i++) {
            double rho = angles[i] * M_PI / 180;
            EXPECT_NEAR(fill[size_t(2 * i)], b.x + std::cos(rho) * radii[i], 1e-3) << k << i;
            EXPECT_NEAR(fill[size_t(2 * i + 1)], b.y + std::sin(rho) * radii[i], 1e-3) << k << i;
        }
    }
    // The last petal lies at the phase angle itself.
    std::vector<double> last = calls.back().Numbers("points");
    EXPECT_NEAR(last[4], b.x + std::cos(b.phase * M_PI / 180) * r3, 1e-3);
}

TEST(DrawPetals, LeavesEarlierOutlinesWhereNoFillCovers)
{
    test::Canvas canvas(400, 200);
    test::OpenQuorvel saver;
    // The outer tips reach 58 from the centre, so around x 101 the figure stays in the left 200
    // columns and its copy in the right 200.
    bloom b = MakeBloom(100, 100, 1, 1, 89, 3);
    saver.StepBloom(b, canvas.view);
    saver.DrawPetals(b, canvas.view);
    std::vector<uint32> first;
    for (int32 y = 0; y < 200; y++) {
        for (int32 x = 0; x < 400; x++)
            first.push_back(canvas.Pixel(x, y));
    }
    // The same figure again, well clear of the first: nothing erases it.
    b.x += 200;
    saver.DrawPetals(b, canvas.view);
    int lit = 0, second = 0;
    for (int32 y = 0; y < 200; y++) {
        for (int32 x = 0; x < 200; x++) {
            // The snapshot was stored row by row, 400 pixels to a row.
            uint32 before = first[size_t(y * 400 + x)];
            lit += before != 0;
            ASSERT_EQ(canvas.Pixel(x, y), before) << x << "," << y;
            second += canvas.Pixel(x + 200, y) != 0;
        }
    }
    // Guards against a blank canvas, on which the comparisons above would pass without showing
    // anything.
    EXPECT_GT(lit, 100);
    EXPECT_NEAR(second, lit, lit / 10);
}

}  // namespace
