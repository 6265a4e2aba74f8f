/*
 * Runs the saver through the calls a host makes: StartSaver, Draw with a frame number, and the
 * factory function. Draw seeds the bloom table on frame 0, and later frames step and draw what
 * that table holds, so tests of later frames draw frame 0 first. The recorder gives the order of
 * the drawing calls and retrace waits. Tests that depend on which blooms appear set a fake clock
 * before frame 0 and restore the real one afterwards.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "tests/support/Recorder.h"

namespace {

std::vector<std::string> Ops(const std::vector<test::Call>& calls)
{
    std::vector<std::string> ops;
    for (const test::Call& call : calls)
        ops.push_back(call.op);
    return ops;
}

TEST(Saver, StartsTheSameForPreviewAndFullScreen)
{
    test::Canvas canvas(64, 48);
    for (bool preview : {false, true}) {
        test::OpenQuorvel saver;
        // An unlikely value beforehand, so that the 0 read back must come from StartSaver and not
        // from a default.
        saver.SetTickSize(123456);
        EXPECT_EQ(saver.StartSaver(canvas.view, preview), B_OK);
        EXPECT_EQ(saver.TickSize(), 0);
    }
}

// Frame 0 seeds (clear, then blooms) and every frame then waits for one
// retrace before it draws anything.
TEST(Saver, EachFrameWaitsOnceThenDraws)
{
    test::Canvas canvas(320, 240);
    test::OpenQuorvel saver;
    test::CountingRetrace retrace;
    test::Recorder recorder;
    test::SetFakeTime(1766361600);

    saver.Draw(canvas.view, 0);
    std::vector<test::Call> calls = recorder.Take();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[0].op, "SetHighColor");
    EXPECT_EQ(calls[1].op, "FillRect");
    EXPECT_EQ(calls[2].op, "WaitForRetrace");
    EXPECT_EQ(retrace.count, 1);

    // Each petal is filled once and outlined once, hence the factor 2. Petal counts stay fixed
    // after seeding, so one total serves all three frames: petals of 10, 4 and 9 would give 46.
    int polygons = 0;
    for (int32 p = 0; p < saver.fBloomCount; p++)
        polygons += 2 * saver.fBlooms[p].petal_count;
    for (int32 frame = 1; frame <= 3; frame++) {
        saver.Draw(canvas.view, frame);
        calls = recorder.Take();
        std::vector<std::string> ops = Ops(calls);
        ASSERT_FALSE(ops.empty());
        EXPECT_EQ(ops[0], "WaitForRetrace");
        EXPECT_EQ(std::count(ops.begin(), ops.end(), "WaitForRetrace"), 1);
        EXPECT_EQ(std::count(ops.begin(), ops.end(), "FillRect"), 0) << "cleared again";
        EXPECT_EQ(std::count(ops.begin(), ops.end(), "FillPolygon") +
                      std::count(ops.begin(), ops.end(), "StrokePolygon"),
                  polygons);
    }
    // One wait for frame 0 and one for each of the three later frames.
    EXPECT_EQ(retrace.count, 4);
    test::UseRealTime();
}

TEST(Saver, BloomsAreDrawnOneAfterAnotherInTableOrder)
{
    test::Canvas canvas(640, 480);
    test::OpenQuorvel saver;
    // A clock that gives more than one bloom.
    for (long long t = 1; saver.fBloomCount < 2; t++) {
        // The count is 0 before any seeding, so the loop runs at least once. On this view second 1
        // already gives four blooms.
        test::SetFakeTime(t);
        saver.Draw(canvas.view, 0);
    }
    test::UseRealTime();
    test::Recorder recorder;
    bloom expected[kBloomSlots];
    // A copy taken after frame 0, to be stepped separately with StepBloom and compared with what
    // frame 1 draws.
    std::memcpy(expected, saver.fBlooms, sizeof expected);
    saver.Draw(canvas.view, 1);
    std::vector<test::Call> calls = recorder.Take();
    size_t at = 1;  // after the retrace wait
    for (int32 i = 0; i < saver.fBloomCount; i++) {
        saver.StepBloom(expected[i], canvas.view);
        // The first corner of the bloom's first petal is its inner tip.
        float theta = float(360.0 / expected[i].petal_count + expected[i].phase);
        double rho = double(float(theta * kDegToRad));
        ASSERT_LT(at + 1, calls.size());
        // The call at index at sets the colour; the one after it is the fill, which carries the
        // corners.
        std::vector<double> points = calls[at + 1].Numbers("points");
        EXPECT_NEAR(points[0], expected[i].x + std::cos(rho) * expected[i].hub_radius, 1e-3);
        at += size_t(4 * expected[i].petal_count);
    }
    // Reaching the end exactly shows that nothing is drawn after the last bloom.
    EXPECT_EQ(at, calls.size());
}

TEST(Saver, DrawsNothingBeforeItsFirstFrameZero)
{
    test::Canvas canvas(64, 48);
    test::OpenQuorvel saver;
    test::Recorder recorder;
    saver.Draw(canvas.view, 5);
    std::vector<test::Call> calls = recorder.Take();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].op, "WaitForRetrace");
    EXPECT_EQ(saver.fBloomCount, 0);
}

// Views too thin to divide by: the run goes on and stays inside the view.
TEST(Saver, RunsOnViewsOnePixelWideOrHigh)
{
    // A side of one pixel has an extent of 0, since bounds run from 0 to size - 1.
    for (auto [w, h] : {std::pair{1, 100}, std::pair{100, 1}, std::pair{1, 1}}) {
        test::Canvas canvas(w, h);
        test::OpenQuorvel saver;
        for (int32 frame = 0; frame < 50; frame++)
            saver.Draw(canvas.view, frame);
        ASSERT_GE(saver.fBloomCount, 1);
        for (int32 i = 0; i < saver.fBloomCount; i++) {
            // A NaN or an infinity would persist, because each step adds to the old position.
            EXPECT_TRUE(std::isfinite(saver.fBlooms[i].x));
            EXPECT_TRUE(std::isfinite(saver.fBlooms[i].y));
        }
    }
}

TEST(Saver, FactoryMakesAQuorvel)
{
    BMessage message;
    BScreenSaver* saver = instantiate_screen_saver(&message, 7);
    ASSERT_NE(saver, nullptr);
    EXPECT_NE(dynamic_cast<Quorvel*>(saver), nullptr);
    EXPECT_EQ(saver->InitCheck(), B_OK);
    // The factory hands ownership of the new object to its caller.
    delete saver;
}

}  // namespace
