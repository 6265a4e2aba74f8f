/*
 * Makes drawing calls while a recorder is alive, takes the recorded calls from it and compares
 * their JSON text, or the numbers read back from it, with what was drawn. The recorder has to
 * exist before the first call a test wants to see. The last test paints the same frames with and
 * without one and compares the pixels.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include <Screen.h>

#include "tests/support/Recorder.h"

namespace {

TEST(Trace, WritesEachCallAsOneLine)
{
    test::Canvas canvas(8, 8);
    test::Recorder recorder;
    BView* view = canvas.view;
    view->SetHighColor(rgb_color{1, 2, 3, 4});
    view->SetLowColor(rgb_color{250, 251, 252, 253});
    // The solid patterns are written by name, and any other, such as the next one, as its eight
    // bytes in hex.
    view->FillRect(BRect(0, 0, 7, 7), B_SOLID_LOW);
    view->FillRect(BRect(0.5f, 1, 2, 3), B_MIXED_COLORS);
    const BPoint points[2] = {BPoint(1.25f, -2), BPoint(0.1f, 1e-7f)};
    view->FillPolygon(points, 2);
    view->StrokePolygon(points, 2, false);
    view->MovePenTo(3, 4.5f);
    // The length is recorded as passed and does not cut the text: all ten characters are written
    // though it says 3.
    view->DrawString("say \"hi\"\\\n", 3);
    BScreen(B_MAIN_SCREEN_ID).WaitForRetrace();

    const char* want[] = {
        R"({"op":"SetHighColor","color":[1,2,3,4]})",
        R"({"op":"SetLowColor","color":[250,251,252,253]})",
        R"({"op":"FillRect","rect":[0,0,7,7],"pattern":"low"})",
        R"({"op":"FillRect","rect":[0.5,1,2,3],"pattern":"aa55aa55aa55aa55"})",
        R"({"op":"FillPolygon","points":[[1.25,-2],[0.100000001,1.00000001e-07]],"pattern":"high"})",
        R"({"op":"StrokePolygon","points":[[1.25,-2],[0.100000001,1.00000001e-07]],"closed":false,"pattern":"high"})",
        R"({"op":"MovePenTo","point":[3,4.5]})",
        R"({"op":"DrawString","text":"say \"hi\"\\\n","length":3})",
        R"({"op":"WaitForRetrace"})",
    };
    std::vector<test::Call> calls = recorder.Take();
    // Has to stop the test on a mismatch, because the loop indexes want by the number of calls.
    ASSERT_EQ(calls.size(), std::size(want));
    for (size_t i = 0; i < calls.size(); i++)
        EXPECT_EQ(calls[i].line, want[i]);
}

TEST(Trace, KeepsTextValidUtf8)
{
    test::Canvas canvas(4, 4);
    test::Recorder recorder;
    // The two bytes of the accented letter are valid and stay. The byte ff can never occur in
    // UTF-8 and becomes the replacement character, ef bf bd.
    canvas.view->DrawString("caf\xc3\xa9 \xff!", 2);
    std::vector<test::Call> calls = recorder.Take();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].line, "{\"op\":\"DrawString\",\"text\":\"caf\xc3\xa9 \xef\xbf\xbd!\",\"length\":2}");
}

// Nine significant digits read back to the very same float.
TEST(Trace, FloatsReadBackExactly)
{
    test::Canvas canvas(4, 4);
    test::Recorder recorder;
    // Includes values near both ends of the float range; 16777217 is 2^24 + 1, which a float
    // already rounds to 16777216.
    const float values[] = {0.1f, 1.0f / 3, 123456.789f, -7.5e-12f, 3.4e38f, 16777217.0f,
                            638.999939f, 1e-45f};
    for (float v : values)
        canvas.view->MovePenTo(v, -v);
    std::vector<test::Call> calls = recorder.Take();
    ASSERT_EQ(calls.size(), std::size(values));
    for (size_t i = 0; i < calls.size(); i++) {
        std::vector<double> point = calls[i].Numbers("point");
        ASSERT_EQ(point.size(), 2u);
        // Numbers are read as doubles, so they are narrowed before the comparison; 0.100000001
        // equals 0.1f only as a float.
        EXPECT_EQ(float(point[0]), values[i]) << calls[i].line;
        EXPECT_EQ(float(point[1]), -values[i]) << calls[i].line;
    }
}

// Tracing only observes: the same drawing gives the same pixels.
TEST(Trace, NeverChangesAPixel)
{
    // Each painting has a new saver and the same fixed time, so that the recorder is the only
    // difference between the two. The real clock is put back for the tests that follow.
    auto paint = [](test::Canvas& canvas) {
        test::OpenQuorvel saver;
        test::SetFakeTime(1766361600);
        for (int32 frame = 0; frame < 30; frame++)
            saver.Draw(canvas.view, frame);
        test::UseRealTime();
    };
    test::Canvas plain(160, 120), traced(160, 120);
    paint(plain);
    {
        test::Recorder recorder;
        paint(traced);
        // Shows that the recorder was really at work, without which equal pixels would prove
        // nothing.
        EXPECT_GT(recorder.Take().size(), 30u);
    }
    EXPECT_EQ(std::memcmp(plain.target.Data(), traced.target.Data(),
                          size_t(plain.target.Stride()) * 120),
              0);
}

}  // namespace
