// The window output in process, on a private Xvfb: what reaches the window
// is exactly the frame buffer (plus the readout, which never enters it).
#include <View.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <ostream>

#include "host/x11/X11Output.h"
#include "kit/ViewHost.h"
#include "tests/x11/XSupport.h"

namespace {

using host::X11Output;
using host::X11OutputConfig;
using xtest::Pixels;

// The tests play the part of the run loop: they draw through fView into the output's buffer,
// present the dirty region, and look at the window over a connection of their own. Reading both
// sides as plain colours is what allows an exact comparison.
class Output : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(fX.Start(640, 480, &error)) << error;
        setenv("DISPLAY", fX.Name().c_str(), 1);
        // Some cases set these variables and the process lives on, so without this their choice
        // would carry over into the next test.
        unsetenv("QUORVELS_NO_SHM");
        unsetenv("QUORVELS_NO_PRESENT");
    }

    // Gives null when there is no connection, which the callers assert on. The view draws into the
    // buffer of the output returned here, so Fill may be used just as long as that output lives.
    std::unique_ptr<X11Output> Open(const X11OutputConfig& config)
    {
        std::string error;
        std::unique_ptr<host::X11Connection> connection = host::X11Connection::Open(&error);
        EXPECT_NE(connection, nullptr) << error;
        if (connection == nullptr)
            return nullptr;
        auto output = std::make_unique<X11Output>(std::move(connection), config);
        EXPECT_TRUE(output->Open(&error)) << error;
        fView.reset(kit::MakeTopView(output->Buffer().Width(), output->Buffer().Height(), "view",
                                     &output->Buffer()));
        return output;
    }

    // The edges of a BRect are included: (5, 6, 20, 30) paints 16 x 25 pixels.
    void Fill(rgb_color color, BRect rect)
    {
        fView->SetHighColor(color);
        fView->FillRect(rect);
    }

    // The frame buffer's pixel, without alpha.
    static unsigned Buffer(X11Output& output, int x, int y)
    {
        kit::FrameBuffer& target = output.Buffer();
        const unsigned char* row = target.Data() + size_t(y) * size_t(target.Stride());
        unsigned word;
        // Copying the four bytes avoids reading them through a pointer of another type. The mask
        // drops the alpha, so red (220, 30, 40) reads as 0xdc1e28.
        std::memcpy(&word, row + size_t(x) * 4, 4);
        return word & 0xffffffu;
    }

    // The first pixel where the window differs from the frame buffer, or "".
    std::string Difference(X11Output& output)
    {
        Pixels pixels;
        if (!xtest::Grab(fX.Get(), output.WindowId(), &pixels))
            return "no image";
        kit::FrameBuffer& target = output.Buffer();
        // The sizes are compared first because the loop uses the window's size to read from both
        // pictures.
        if (pixels.width != target.Width() || pixels.height != target.Height())
            return "size " + std::to_string(pixels.width) + "x" + std::to_string(pixels.height);
        for (int y = 0; y < pixels.height; y++) {
            for (int x = 0; x < pixels.width; x++) {
                if (pixels.At(x, y) != Buffer(output, x, y))
                    return "(" + std::to_string(x) + "," + std::to_string(y) + ")";
            }
        }
        return "";
    }

    // Polls the output (as the run loop would) until the window shows the
    // frame buffer.
    ::testing::AssertionResult Shows(X11Output& output)
    {
        // Polling belongs in the condition, since that is where the output learns of exposes. The
        // last difference is kept outside so that a failure can say where it was.
        std::string last;
        bool same = xtest::WaitFor([&] {
            output.Poll();
            last = Difference(output);
            return last.empty();
        });
        if (same)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "window differs at " << last;
    }

    xtest::Xvfb fX;
    std::unique_ptr<BView> fView;
};

const rgb_color kRed = {220, 30, 40, 255};
const rgb_color kBlue = {20, 60, 230, 255};
const rgb_color kGreen = {10, 200, 20, 255};

class Transfer : public Output, public ::testing::WithParamInterface<bool> {};

TEST_P(Transfer, WindowShowsExactlyTheFrameBufferThroughChangesAndResizes)
{
    const bool shm = GetParam();
    // The variable has to be set before Open, as the output makes its choice there.
    if (!shm)
        setenv("QUORVELS_NO_SHM", "1", 1);
    X11OutputConfig config;
    config.width = 64;
    config.height = 48;
    std::unique_ptr<X11Output> output = Open(config);
    ASSERT_NE(output, nullptr);
    // Without this check a fall back to the other way of transfer would go unnoticed, and one path
    // would be tested twice.
    EXPECT_EQ(output->UsesShm(), shm);
    std::string error;

    Fill(kRed, BRect(5, 6, 20, 30));
    ASSERT_TRUE(output->Present(output->Buffer().TakeDirty(), &error)) << error;
    EXPECT_TRUE(Shows(*output));

    // Only the changed box goes out: a change that is not reported stays
    // unseen until it is.
    Fill(kGreen, BRect(0, 0, 3, 3));
    // Taking the region empties the buffer's record of it, so the next present knows of the blue
    // box alone, though the green pixels are already in the buffer.
    kit::DirtyRegion green = output->Buffer().TakeDirty();
    ASSERT_TRUE(output->Present(kit::DirtyRegion{}, &error)) << error;
    Fill(kBlue, BRect(40, 10, 60, 40));
    ASSERT_TRUE(output->Present(output->Buffer().TakeDirty(), &error)) << error;
    // Once blue has arrived at (50, 20), a green box sent along with it would be there too; only
    // then does black at (1, 1) prove that it was held back.
    ASSERT_TRUE(xtest::WaitFor([&] {
        Pixels pixels;
        return xtest::Grab(fX.Get(), output->WindowId(), &pixels) &&
               pixels.At(50, 20) == Buffer(*output, 50, 20);
    }));
    Pixels before;
    ASSERT_TRUE(xtest::Grab(fX.Get(), output->WindowId(), &before));
    EXPECT_EQ(before.At(1, 1), 0u);
    ASSERT_TRUE(output->Present(green, &error)) << error;
    EXPECT_TRUE(Shows(*output));

    // A resize from outside: the view grows, what was drawn stays put.
    XResizeWindow(fX.Get(), output->WindowId(), 100, 80);
    XSync(fX.Get(), False);
    host::OutputEvents events;
    ASSERT_TRUE(xtest::WaitFor([&] {
        events = output->Poll();
        return events.resized;
    }));
    EXPECT_EQ(events.width, 100);
    EXPECT_EQ(events.height, 80);
    // The buffer grows before the view, so that the view does not cover ground the buffer lacks.
    // The fill after it lies in the last ten columns and rows, which did not exist at 64 x 48.
    ASSERT_TRUE(output->Buffer().Resize(events.width, events.height));
    kit::ResizeTopView(fView.get(), events.width, events.height);
    Fill(kBlue, BRect(90, 70, 99, 79));
    ASSERT_TRUE(output->Present(output->Buffer().TakeDirty(), &error)) << error;
    EXPECT_TRUE(Shows(*output));
    // (10, 10) belongs to the first red box, which none of the later fills touched, so it shows
    // that the resize kept the old contents.
    EXPECT_EQ(Buffer(*output, 10, 10), 0xdc1e28u);
    EXPECT_TRUE(output->Close(&error)) << error;
}

INSTANTIATE_TEST_SUITE_P(Ways, Transfer, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "SharedMemory" : "PutImage"; });

TEST_F(Output, ExposeIsRepaintedFromTheFrameBuffer)
{
    X11OutputConfig config;
    config.width = 80;
    config.height = 60;
    std::unique_ptr<X11Output> output = Open(config);
    ASSERT_NE(output, nullptr);
    std::string error;
    Fill(kRed, BRect(10, 10, 70, 50));
    ASSERT_TRUE(output->Present(output->Buffer().TakeDirty(), &error)) << error;
    ASSERT_TRUE(Shows(*output));

    // Clearing with exposures wipes the window and tells the output.
    XClearArea(fX.Get(), output->WindowId(), 0, 0, 0, 0, True);
    XSync(fX.Get(), False);
    // The output has not been polled since the clearing and cannot have repainted yet, so the
    // window must still be blank here. Shows then polls, which lets the repair happen.
    EXPECT_FALSE(Difference(*output).empty()) << "the window was not cleared";
    EXPECT_TRUE(Shows(*output));
}

TEST_F(Output, FpsReadoutIsShownButNeverEntersTheFrameBuffer)
{
    X11OutputConfig config;
    config.width = 200;
    config.height = 100;
    config.fps = true;
    std::unique_ptr<X11Output> output = Open(config);
    ASSERT_NE(output, nullptr);
    std::string error;
    // The fills are red and blue, so a pure white pixel in the corner can come from nothing but
    // the readout.
    auto readoutShown = [&] {
        Pixels pixels;
        if (!xtest::Grab(fX.Get(), output->WindowId(), &pixels))
            return false;
        for (int y = 0; y < 30; y++) {
            for (int x = 0; x < 100; x++) {
                if (pixels.At(x, y) == 0xffffffu)
                    return true;
            }
        }
        return false;
    };

    for (int frame = 0; frame < 3; frame++) {
        // Each frame covers the readout's corner, as a saver's drawing may.
        Fill(frame % 2 ? kRed : kBlue, BRect(0, 0, 199, 99));
        ASSERT_TRUE(output->Present(output->Buffer().TakeDirty(), &error)) << error;
        EXPECT_TRUE(xtest::WaitFor(readoutShown)) << "frame " << frame;
        // Even frames are blue, 0x143ce6, and odd ones red. The buffer is read after the readout
        // has been seen on the window, when a stray copy of it would already be there.
        const unsigned expected = frame % 2 ? 0xdc1e28u : 0x143ce6u;
        for (int y = 0; y < 30; y++) {
            for (int x = 0; x < 100; x++)
                ASSERT_EQ(Buffer(*output, x, y), expected) << x << "," << y;
        }
    }
}

// A rate of 0 means that none was asked for. timerRate is compared just when present is false, so
// the first case leaves it at 0.
struct Pace {
    const char* name;
    double rate;
    bool noPresent;
    bool present;      // expected: paced by the Present extension
    double timerRate;  // expected otherwise
};
void PrintTo(const Pace& value, std::ostream* out)
{
    *out << value.name;
}

class Pacing : public Output, public ::testing::WithParamInterface<Pace> {};

// Three outcomes are covered: the Present extension when it is free to be used, 60 when it is
// switched off and the rate is unknown, and a timer at the given rate, which takes precedence even
// though Present is available.
TEST_P(Pacing, ChoosesPresentOrATimerAtTheRightRate)
{
    const Pace& pace = GetParam();
    if (pace.noPresent)
        setenv("QUORVELS_NO_PRESENT", "1", 1);
    X11OutputConfig config;
    config.width = 32;
    config.height = 32;
    config.rate = pace.rate;
    std::unique_ptr<X11Output> output = Open(config);
    ASSERT_NE(output, nullptr);
    // The choice is made when the output opens, so it can be checked before the first wait.
    EXPECT_EQ(output->UsesPresent(), pace.present);
    if (!pace.present) {
        EXPECT_DOUBLE_EQ(output->TimerRate(), pace.timerRate);
    }
    // The wait returns, retrace after retrace.
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(output->Wait(), B_OK);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, Pacing,
    ::testing::Values(Pace{"Present", 0, false, true, 0},
                      // Xvfb reports a dot clock of 0: an unknown rate.
                      Pace{"NoPresentUnknownRate", 0, true, false, 60},
                      Pace{"RateGiven", 24, false, false, 24}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
