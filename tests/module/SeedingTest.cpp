#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "tests/support/Recorder.h"

namespace {

struct Seeded {
    int32 count;
    bloom blooms[kBloomSlots];
};

// The seeding rules replayed by hand from a known seed. A zero extent
// divides by 1.
Seeded Replay(unsigned seed, BRect bounds)
{
    float wf = bounds.right - bounds.left;
    float hf = bounds.bottom - bounds.top;
    int wi = int(wf) == 0 ? 1 : int(wf);
    int hi = int(hf) == 0 ? 1 : int(hf);
    Seeded s;
    std::memset(&s, 0, sizeof s);
    srand(seed);
    s.count = rand() % 4 + 1;
    for (int i = 0; i < s.count; i++) {
        bloom& b = s.blooms[i];
        b.x = float(rand() % wi);
        b.y = float(rand() % hi);
        int a = rand(), c = rand();
        b.dx = float(int(wf / 800.0 * (a % 5 - c % 5)));
        a = rand();
        c = rand();
        b.dy = float(int(hf / 600.0 * (a % 5 - c % 5)));
        if (b.dx == 0)
            b.dx = 1;
        if (b.dy == 0)
            b.dy = 1;
        b.phase = float(rand() % 360);
        b.hub_amplitude = float((rand() % wi) / 50 + 1);
        b.shoulder_amplitude = float((rand() % wi) / 20 + 10);
        b.tip_amplitude = float((rand() % wi) / 10 + 1);
        b.petal_count = rand() % 10 + 2;
        b.color.hue = b.phase;
        b.color.saturation = float((rand() % 50) / 100.0 + 0.3);
        b.color.value = float((rand() % 30) / 100.0 + 0.7);
        b.color.alpha = 1;
    }
    return s;
}

// Seeds a saver on a view of the given bounds with the clock at seconds.
Seeded Seed(test::OpenQuorvel& saver, BView* view, long long seconds)
{
    test::SetFakeTime(seconds);
    saver.SeedBlooms(view, saver.fBlooms, saver.fBloomCount);
    test::UseRealTime();
    Seeded s;
    s.count = saver.fBloomCount;
    std::memcpy(s.blooms, saver.fBlooms, sizeof s.blooms);
    return s;
}

struct BoundsCase {
    const char* name;
    int32 width, height;  // pixels of the canvas
    float scrollX, scrollY;
};

class SeedingOnBounds : public testing::TestWithParam<BoundsCase> {};

TEST_P(SeedingOnBounds, DrawsInTheOrderTheRulesGive)
{
    const BoundsCase& c = GetParam();
    test::Canvas canvas(c.width, c.height);
    canvas.view->ScrollTo(BPoint(c.scrollX, c.scrollY));
    test::OpenQuorvel saver;
    for (long long seconds : {0LL, 1LL, 1734000000LL, 1766361600LL, 2000000000LL}) {
        Seeded got = Seed(saver, canvas.view, seconds);
        Seeded want = Replay(unsigned(seconds), canvas.view->Bounds());
        ASSERT_EQ(got.count, want.count) << seconds;
        for (int i = 0; i < want.count; i++) {
            const bloom& g = got.blooms[i];
            const bloom& w = want.blooms[i];
            SCOPED_TRACE(testing::Message() << "seed " << seconds << " bloom " << i);
            EXPECT_EQ(g.x, w.x);
            EXPECT_EQ(g.y, w.y);
            EXPECT_EQ(g.dx, w.dx);
            EXPECT_EQ(g.dy, w.dy);
            EXPECT_EQ(g.phase, w.phase);
            EXPECT_EQ(g.hub_amplitude, w.hub_amplitude);
            EXPECT_EQ(g.shoulder_amplitude, w.shoulder_amplitude);
            EXPECT_EQ(g.tip_amplitude, w.tip_amplitude);
            EXPECT_EQ(g.petal_count, w.petal_count);
            EXPECT_EQ(g.color.hue, w.color.hue);
            EXPECT_EQ(g.color.saturation, w.color.saturation);
            EXPECT_EQ(g.color.value, w.color.value);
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
    int wi = std::max(1, int(bounds.right - bounds.left));
    int hi = std::max(1, int(bounds.bottom - bounds.top));
    test::OpenQuorvel saver;
    bool sawCount[6] = {};
    for (long long seconds = 0; seconds < 400; seconds++) {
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
            ASSERT_LE(std::fabs(b.dx), std::max(1.0, 4 * (bounds.right - bounds.left) / 800.0));
            ASSERT_LE(std::fabs(b.dy), std::max(1.0, 4 * (bounds.bottom - bounds.top) / 600.0));
            ASSERT_GE(b.phase, 0);
            ASSERT_LE(b.phase, 359);
            ASSERT_GE(b.hub_amplitude, 1);
            ASSERT_LE(b.hub_amplitude, (wi - 1) / 50 + 1);
            ASSERT_GE(b.shoulder_amplitude, 10);
            ASSERT_LE(b.shoulder_amplitude, (wi - 1) / 20 + 10);
            ASSERT_GE(b.tip_amplitude, 1);
            ASSERT_LE(b.tip_amplitude, (wi - 1) / 10 + 1);
            ASSERT_GE(b.petal_count, 2);
            ASSERT_LE(b.petal_count, 11);
            ASSERT_GE(b.color.saturation, 0.30f - 1e-6f);
            ASSERT_LE(b.color.saturation, 0.79f + 1e-6f);
            ASSERT_GE(b.color.value, 0.70f - 1e-6f);
            ASSERT_LE(b.color.value, 0.99f + 1e-6f);
            ASSERT_EQ(b.color.hue, b.phase);
        }
    }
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
    canvas.view->SetHighColor(200, 100, 50);
    canvas.view->FillRect(canvas.view->Bounds());
    test::OpenQuorvel saver;
    test::Recorder recorder;
    saver.SeedBlooms(canvas.view, saver.fBlooms, saver.fBloomCount);
    std::vector<test::Call> calls = recorder.Take();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].line, R"({"op":"SetHighColor","color":[0,0,0,255]})");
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
    // Find a clock with four blooms, then one with fewer.
    long long four = 0, fewer = 0;
    for (long long t = 0; t < 100 && (four == 0 || fewer == 0); t++) {
        int count = Replay(unsigned(t + 1), canvas.view->Bounds()).count;
        if (count == 4 && four == 0)
            four = t + 1;
        if (count < 4 && fewer == 0)
            fewer = t + 1;
    }
    ASSERT_NE(four, 0);
    ASSERT_NE(fewer, 0);
    Seeded first = Seed(saver, canvas.view, four);
    Seeded second = Seed(saver, canvas.view, fewer);
    ASSERT_LT(second.count, 4);
    for (int i = second.count; i < kBloomSlots; i++)
        EXPECT_EQ(std::memcmp(&first.blooms[i], &second.blooms[i], sizeof(bloom)), 0) << i;
}

TEST(Seeding, TheSameSecondGivesTheSameBlooms)
{
    test::Canvas canvas(320, 200);
    test::OpenQuorvel a, b;
    Seeded first = Seed(a, canvas.view, 1766361600);
    Seeded second = Seed(b, canvas.view, 1766361600);
    ASSERT_EQ(first.count, second.count);
    EXPECT_EQ(std::memcmp(first.blooms, second.blooms, sizeof(bloom) * size_t(first.count)), 0);
}

}  // namespace
