/*
 * Seeds savers at chosen clock seconds and checks the bloom table against exact values, allowed
 * ranges and the pixels of the cleared view. Seed sets the fake clock only around SeedBlooms and
 * returns a copy of the count and the table, so later seedings of the same saver can't alter an
 * earlier result. The clock second and the size of the view decide the blooms, while the scroll
 * origin has no effect. The range tests work out their limits from the bounds with the same
 * whole-number division that the expected values follow.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tests/support/Recorder.h"

namespace {

// A snapshot of one seeding. Only the first count entries belong to it; the others hold whatever
// the table held before.
struct Seeded {
    int32 count;
    bloom blooms[kBloomSlots];
};

// Seeds a saver on a view of the given bounds with the clock at seconds.
Seeded Seed(test::OpenQuorvel& saver, BView* view, long long seconds)
{
    test::SetFakeTime(seconds);
    saver.SeedBlooms(view, saver.fBlooms, saver.fBloomCount);
    test::UseRealTime();
    Seeded s;
    s.count = saver.fBloomCount;
    // Copies all slots, not just the used ones, because AgainReplacesOnlyTheSlotsItUses compares
    // the leftovers too.
    std::memcpy(s.blooms, saver.fBlooms, sizeof s.blooms);
    return s;
}

struct BoundsCase {
    const char* name;
    int32 width, height;  // pixels of the canvas
    float scrollX, scrollY;
};

class SeedingOnBounds : public testing::TestWithParam<BoundsCase> {};

// What a clock and a view give: the blooms, field by field, as the picture
// shows them. Seed 0 draws as seed 1; a view's origin changes nothing; one
// unit more of width changes every draw taken modulo it.
struct Facts {
    float x, y, dx, dy, phase, hub, shoulder, tip;
    int32 petals;
    float saturation, value;
};

// A clock second and a view, with the exact blooms they must give. The order in blooms is the
// order of the slots.
struct SeedCase {
    const char* name;
    long long seconds;
    int32 width, height;  // pixels of the canvas
    float scrollX, scrollY;
    std::vector<Facts> blooms;
};

// The decimals are written out to the nearest float, so 0.699999988f is the same value as 0.7f and
// can be compared with EXPECT_EQ.
const std::vector<Facts> kSeedOne = {
    {286, 417, -2, 1, 12, 12, 31, 35, 9, 0.699999988f, 0.889999986f},
    {635, 350, 1, 1, 251, 3, 22, 15, 4, 0.600000024f, 0.720000029f},
    {76, 349, -3, 1, 138, 4, 40, 34, 8, 0.409999996f, 0.920000017f},
    {537, 140, -2, 1, 158, 1, 15, 5, 5, 0.560000002f, 0.709999979f},
};
const std::vector<Facts> kDecember = {
    {256, 111, 1, 1, 204, 10, 10, 27, 10, 0.74000001f, 0.850000024f},
    {234, 418, 1, 1, 242, 8, 32, 11, 4, 0.400000006f, 0.939999998f},
    {351, 419, 1, -1, 158, 12, 10, 11, 9, 0.330000013f, 0.879999995f},
};

// Comparing rows shows what depends on the width: from kDecember to width640 the first bloom's x
// goes from 256 to 85 and its hub, shoulder and tip change, but y 111, phase 204 and 10 petals
// stay.
const SeedCase kSeedCases[] = {
    {"seedOne", 1, 640, 480, 0, 0, kSeedOne},
    {"seedZeroAsOne", 0, 640, 480, 0, 0, kSeedOne},
    {"screen", 1766361600, 640, 480, 0, 0, kDecember},
    {"offset", 1766361600, 640, 480, 100, 50, kDecember},
    {"width640", 1766361600, 641, 480, 0, 0,
     {{85, 111, 1, 1, 204, 2, 12, 42, 10, 0.74000001f, 0.850000024f},
      {373, 418, 1, 1, 242, 11, 38, 24, 4, 0.400000006f, 0.939999998f},
      {341, 419, 1, -1, 158, 13, 20, 12, 9, 0.330000013f, 0.879999995f}}},
    {"fullhd", 1734000000, 1920, 1080, 0, 0,
     {{1064, 383, 7, -3, 307, 10, 63, 179, 6, 0.560000002f, 0.910000026f},
      {203, 380, 4, 1, 22, 22, 58, 106, 3, 0.74000001f, 0.730000019f},
      {1638, 187, 1, -5, 342, 33, 58, 45, 5, 0.449999988f, 0.850000024f}}},
    {"preview", 2000000000, 80, 60, 0, 0,
     {{37, 41, 1, 1, 110, 2, 13, 1, 9, 0.699999988f, 0.829999983f}}},
    // Zero extents divide by 1: everything at 0, moving by 1.
    {"onePixel", 1766361600, 1, 1, 0, 0,
     {{0, 0, 1, 1, 204, 1, 10, 1, 10, 0.74000001f, 0.850000024f},
      {0, 0, 1, 1, 242, 1, 10, 1, 4, 0.400000006f, 0.939999998f},
      {0, 0, 1, 1, 158, 1, 10, 1, 9, 0.330000013f, 0.879999995f}}},
    {"onePixelWide", 1766361600, 1, 100, 0, 0,
     {{0, 65, 1, 1, 204, 1, 10, 1, 10, 0.74000001f, 0.850000024f},
      {0, 45, 1, 1, 242, 1, 10, 1, 4, 0.400000006f, 0.939999998f},
      {0, 68, 1, 1, 158, 1, 10, 1, 9, 0.330000013f, 0.879999995f}}},
};

TEST(Seeding, GivesTheBloomsItsClockAndViewGive)
{
    for (const SeedCase& c : kSeedCases) {
        SCOPED_TRACE(c.name);
        test::Canvas canvas(c.width, c.height);
        canvas.view->ScrollTo(BPoint(c.scrollX, c.scrollY));
        test::OpenQuorvel saver;
        Seeded got = Seed(saver, canvas.view, c.seconds);
        // Must stop the test on a mismatch, since the loop below indexes both lists by the
        // expected size.
        ASSERT_EQ(size_t(got.count), c.blooms.size());
        for (size_t i = 0; i < c.blooms.size(); i++) {
            const bloom& g = got.blooms[i];
            const Facts& w = c.blooms[i];
            SCOPED_TRACE(testing::Message() << "bloom " << i);
            EXPECT_EQ(g.x, w.x);
            EXPECT_EQ(g.y, w.y);
            EXPECT_EQ(g.dx, w.dx);
            EXPECT_EQ(g.dy, w.dy);
            EXPECT_EQ(g.phase, w.phase);
            EXPECT_EQ(g.hub_amplitude, w.hub);
            EXPECT_EQ(g.shoulder_amplitude, w.shoulder);
            EXPECT_EQ(g.tip_amplitude, w.tip);
            EXPECT_EQ(g.petal_count, w.petals);
            // The hue has no column of its own in Facts because seeding sets it to the phase.
            EXPECT_EQ(g.color.hue, w.phase);
            EXPECT_EQ(g.color.saturation, w.saturation);
            EXPECT_EQ(g.color.value, w.value);
            EXPECT_EQ(g.color.alpha, 1.0f);
        }
    }
}

TEST_P(SeedingOnBounds, StaysWithinTheRanges)
{
    const BoundsCase& c = GetParam();
    test::Canvas canvas(c.width, c.height);
    canvas.view->ScrollTo(BPoint(c.scrollX, c.scrollY));
    BRect bounds = canvas.view->Bounds();
    // The divisor for draws taken modulo the width. A 640 pixel canvas gives 639, so x ends at
    // 638; an extent of 0 is raised to 1, which leaves 0 as the only remainder.
    int wi = std::max(1, int(bounds.right - bounds.left));
    int hi = std::max(1, int(bounds.bottom - bounds.top));
    test::OpenQuorvel saver;
    // Indexed by the bloom count itself, so entry 0 stays unused; the asserts on the count keep
    // the index in range.
    bool sawCount[6] = {};
    for (long long seconds = 0; seconds < 400; seconds++) {
        // The factor spreads the 400 seeds from 0 to 3159681 instead of taking neighbouring
        // seconds.
        Seeded s = Seed(saver, canvas.view, seconds * 7919);
        ASSERT_GE(s.count, 1);
        ASSERT_LE(s.count, 4);
        sawCount[s.count] = true;
        for (int i = 0; i < s.count; i++) {
            const bloom& b = s.blooms[i];
            ASSERT_GE(b.x, 0);
            ASSERT_LE(b.x, wi - 1);
            ASSERT_GE(b.y, 0);
            ASSERT_LE(b.y, hi - 1);
            ASSERT_NE(b.dx, 0);
            ASSERT_NE(b.dy, 0);
            ASSERT_EQ(b.dx, std::trunc(b.dx));
            // The limit grows with the view: 639 wide gives 4 x 639 / 800 = 3.195, so whole speeds
            // stop at 3. For 79 it gives 0.395, and the minimum speed of 1 applies instead.
            ASSERT_LE(std::fabs(b.dx), std::max(1.0, 4 * (bounds.right - bounds.left) / 800.0));
            ASSERT_LE(std::fabs(b.dy), std::max(1.0, 4 * (bounds.bottom - bounds.top) / 600.0));
            ASSERT_GE(b.phase, 0);
            ASSERT_LE(b.phase, 359);
            ASSERT_GE(b.hub_amplitude, 1);
            // Whole-number division before the offset: for 640 pixels the hub ends at 638 / 50 + 1
            // = 13, the shoulder at 638 / 20 + 10 = 41 and the tip at 638 / 10 + 1 = 64.
            ASSERT_LE(b.hub_amplitude, (wi - 1) / 50 + 1);
            ASSERT_GE(b.shoulder_amplitude, 10);
            ASSERT_LE(b.shoulder_amplitude, (wi - 1) / 20 + 10);
            ASSERT_GE(b.tip_amplitude, 1);
            ASSERT_LE(b.tip_amplitude, (wi - 1) / 10 + 1);
            ASSERT_GE(b.petal_count, 2);
            ASSERT_LE(b.petal_count, 11);
            // The margin of 1e-6 absorbs float rounding at the ends of the range.
            ASSERT_GE(b.color.saturation, 0.30f - 1e-6f);
            ASSERT_LE(b.color.saturation, 0.79f + 1e-6f);
            ASSERT_GE(b.color.value, 0.70f - 1e-6f);
            ASSERT_LE(b.color.value, 0.99f + 1e-6f);
            ASSERT_EQ(b.color.hue, b.phase);
        }
    }
    // Each count from 1 to 4 must turn up, so a seeding stuck on one number of blooms fails here
    // although it passes the range checks.
    EXPECT_TRUE(sawCount[1] && sawCount[2] && sawCount[3] && sawCount[4]);
}

INSTANTIATE_TEST_SUITE_P(Views, SeedingOnBounds, testing::Values(
    BoundsCase{"screen", 640, 480, 0, 0},
    BoundsCase{"width640", 641, 480, 0, 0},
    BoundsCase{"offset", 640, 480, 100, 50},
    BoundsCase{"preview", 80, 60, 0, 0},
    BoundsCase{"fullhd", 1920, 1080, 0, 0},
    BoundsCase{"onePixelWide", 1, 100, 0, 0},
    BoundsCase{"onePixel", 1, 1, 0, 0}),
    [](const testing::TestParamInfo<BoundsCase>& info) { return std::string(info.param.name); });

// 4 x 79 / 800 and 4 x 59 / 600 both lie below 1, so the speed falls back to 1. The fallback
// carries no sign: -1 would fail.
TEST(Seeding, PreviewSizedViewsMoveByOne)
{
    test::Canvas canvas(80, 60);
    test::OpenQuorvel saver;
    for (long long seconds = 0; seconds < 100; seconds++) {
        Seeded s = Seed(saver, canvas.view, seconds);
        for (int i = 0; i < s.count; i++) {
            EXPECT_EQ(s.blooms[i].dx, 1);
            EXPECT_EQ(s.blooms[i].dy, 1);
        }
    }
}

// The largest remainder modulo 640 is 639, and 639 / 10 + 1 = 64; 65 would need a remainder of
// 640. Testing the maximum for equality also shows that 64 is really reached.
TEST(Seeding, TipAmplitudeOfA640WideViewStopsAt64)
{
    test::Canvas canvas(641, 480);  // bounds right 640
    test::OpenQuorvel saver;
    float largest = 0;
    for (long long seconds = 0; seconds < 2000; seconds++) {
        Seeded s = Seed(saver, canvas.view, seconds);
        for (int i = 0; i < s.count; i++)
            largest = std::max(largest, s.blooms[i].tip_amplitude);
    }
    EXPECT_EQ(largest, 64);
}

TEST(Seeding, ClearsTheWholeViewToBlackFirst)
{
    test::Canvas canvas(32, 24);
    // Paints the view in another colour first, so that black pixels at the end must come from the
    // seeding and not from a fresh canvas.
    canvas.view->SetHighColor(200, 100, 50);
    canvas.view->FillRect(canvas.view->Bounds());
    test::OpenQuorvel saver;
    test::Recorder recorder;
    saver.SeedBlooms(canvas.view, saver.fBlooms, saver.fBloomCount);
    std::vector<test::Call> calls = recorder.Take();
    // Exactly two calls: seeding clears the view but draws no bloom.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].line, R"({"op":"SetHighColor","color":[0,0,0,255]})");
    // The right and bottom of the bounds are inclusive, so 32 x 24 pixels end at 31 and 23.
    EXPECT_EQ(calls[1].line, R"({"op":"FillRect","rect":[0,0,31,23],"pattern":"high"})");
    for (int32 y = 0; y < 24; y++) {
        for (int32 x = 0; x < 32; x++)
            ASSERT_EQ(canvas.Pixel(x, y), 0u) << x << "," << y;
    }
}

TEST(Seeding, AgainReplacesOnlyTheSlotsItUses)
{
    test::Canvas canvas(640, 480);
    test::OpenQuorvel saver;
    // Four blooms from seed 1, then three from the December clock.
    const long long four = 1, fewer = 1766361600;
    // Both seedings must use the same saver, because the test is about what the second one leaves
    // in the table of the first.
    Seeded first = Seed(saver, canvas.view, four);
    Seeded second = Seed(saver, canvas.view, fewer);
    // With four blooms again there might be no leftover slot, and the loop below could check
    // nothing.
    ASSERT_LT(second.count, 4);
    for (int i = second.count; i < kBloomSlots; i++)
        EXPECT_EQ(std::memcmp(&first.blooms[i], &second.blooms[i], sizeof(bloom)), 0) << i;
}

TEST(Seeding, TheSameSecondGivesTheSameBlooms)
{
    test::Canvas canvas(320, 200);
    // Two separate savers, so the second can't owe its blooms to state kept from the first.
    test::OpenQuorvel a, b;
    Seeded first = Seed(a, canvas.view, 1766361600);
    Seeded second = Seed(b, canvas.view, 1766361600);
    ASSERT_EQ(first.count, second.count);
    // Stops at the count, since later slots are not written by this seeding.
    EXPECT_EQ(std::memcmp(first.blooms, second.blooms, sizeof(bloom) * size_t(first.count)), 0);
}

}  // namespace
