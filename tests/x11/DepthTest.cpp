// Screens of every depth, on a private Xvfb each: what a window shows is
// the frame buffer as near as the depth can say it, and the host's runs
// show blooms on them in a window and on the root window.
#include <View.h>

#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <ostream>

#include "host/x11/X11Output.h"
#include "host/x11/X11Pixels.h"
#include "kit/ViewHost.h"
#include "tests/x11/XSupport.h"

namespace {

using xtest::Census;
using xtest::Child;
using xtest::Pixels;

struct Depth {
    int bits;
    int tolerance;  // per channel: half a step of the depth's coarsest channel
    bool shm = true;
    bool direct = false;  // direct colour as the screen's default visual
};
void PrintTo(const Depth& depth, std::ostream* out)
{
    *out << depth.bits << (depth.shm ? "" : " without MIT-SHM")
         << (depth.direct ? " direct colour" : "");
}

std::string Describe(const Census& c)
{
    return "black " + std::to_string(c.black) + ", coloured " + std::to_string(c.coloured) +
           " of " + std::to_string(c.total) + ", distinct " + std::to_string(c.distinct);
}

int Channel(unsigned rgb, int shift)
{
    return int(rgb >> shift & 0xff);
}

class Depths : public ::testing::TestWithParam<Depth> {
protected:
    void SetUp() override
    {
        std::string error;
        std::vector<std::string> options;
        if (GetParam().direct)
            options = {"-cc", std::to_string(DirectColor)};
        ASSERT_TRUE(fX.Start(640, 480, &error, GetParam().bits, options)) << error;
        ASSERT_EQ(DefaultDepth(fX.Get(), DefaultScreen(fX.Get())), GetParam().bits);
        setenv("DISPLAY", fX.Name().c_str(), 1);
        unsetenv("QUORVELS_NO_PRESENT");
        if (GetParam().shm)
            unsetenv("QUORVELS_NO_SHM");
        else
            setenv("QUORVELS_NO_SHM", "1", 1);
    }
    void TearDown() override { unsetenv("QUORVELS_NO_SHM"); }

    xtest::Environment Environment()
    {
        if (GetParam().shm)
            return xtest::On(fX);
        return xtest::On(fX, {{"QUORVELS_NO_SHM", "1"}});
    }

    // The first pixel farther from the frame buffer than the depth allows.
    std::string Difference(host::X11Output& output)
    {
        Pixels shown;
        if (!xtest::Grab(fX.Get(), output.WindowId(), &shown))
            return "no image";
        kit::FrameBuffer& target = output.Buffer();
        for (int y = 0; y < target.Height(); y++) {
            for (int x = 0; x < target.Width(); x++) {
                unsigned word;
                std::memcpy(&word, target.Data() + size_t(y) * size_t(target.Stride()) + 4 * size_t(x), 4);
                const unsigned seen = shown.At(x, y);
                for (int shift : {16, 8, 0}) {
                    if (std::abs(Channel(seen, shift) - Channel(word, shift)) > GetParam().tolerance) {
                        char text[96];
                        std::snprintf(text, sizeof text, "(%d,%d): shown %06x, frame buffer %06x",
                                      x, y, seen, word & 0xffffffu);
                        return text;
                    }
                }
            }
        }
        return "";
    }

    xtest::Xvfb fX;
};

TEST_P(Depths, WindowShowsTheFrameBufferAsNearAsTheDepthCan)
{
    std::string error;
    host::X11OutputConfig config;
    config.width = 96;
    config.height = 60;
    auto output = std::make_unique<host::X11Output>(host::X11Connection::Open(&error), config);
    ASSERT_TRUE(output->Open(&error)) << error;
    EXPECT_EQ(output->UsesShm(), GetParam().shm);
    std::unique_ptr<BView> view(kit::MakeTopView(96, 60, "view", &output->Buffer()));
    // Swatches spread over the colour cube, the ends of each channel among them.
    for (int i = 0; i < 48; i++) {
        const float x = float(i % 8 * 12), y = float(i / 8 * 10);
        view->SetHighColor(rgb_color{uint8(i * 53), uint8(i * 97 + 40), uint8(255 - i * 151), 255});
        if (i == 0)
            view->SetHighColor(rgb_color{255, 255, 255, 255});
        view->FillRect(BRect(x, y, x + 11, y + 9));
    }
    ASSERT_TRUE(output->Present(output->Buffer().TakeDirty(), &error)) << error;
    std::string last;
    EXPECT_TRUE(xtest::WaitFor([&] {
        output->Poll();
        last = Difference(*output);
        return last.empty();
    })) << last;
    EXPECT_TRUE(output->Close(&error)) << error;
}

TEST_P(Depths, HostShowsBloomsInAWindowAndOnTheRoot)
{
    // The server draws on true colour; cairo's pixels are converted.
    for (bool cairo : {false, true}) {
        for (bool root : {false, true}) {
            SCOPED_TRACE(std::string(root ? "--root" : "window") + (cairo ? " --cairo" : ""));
            // The root keeps the last run's picture, the same on the same
            // clock: clear it, so that only this run's drawing can pass.
            if (root) {
                Window rootWindow = DefaultRootWindow(fX.Get());
                XSetWindowBackground(fX.Get(), rootWindow,
                                     BlackPixel(fX.Get(), DefaultScreen(fX.Get())));
                XClearWindow(fX.Get(), rootWindow);
                XSync(fX.Get(), False);
            }
            Child host;
            std::string error;
            // A window that fits on the screen, which XGetImage needs; a
            // clock that gives blooms of many hues, so that every run can
            // be judged alike.
            std::vector<std::string> arguments = {xtest::HostPath(), "--size", "400x300"};
            if (root)
                arguments = {xtest::HostPath(), "--root"};
            arguments.insert(arguments.end(), {"--seed", "1766408157"});
            if (cairo)
                arguments.push_back("--cairo");
            ASSERT_TRUE(host.Start(arguments, Environment(), &error)) << error;
            Window window = DefaultRootWindow(fX.Get());
            if (!root) {
                xtest::WaitFor([&] {
                    window = xtest::FindWindow(fX.Get(), "Quorvels");
                    return xtest::Viewable(fX.Get(), window);
                });
                ASSERT_TRUE(xtest::Viewable(fX.Get(), window)) << host.Stderr();
            }
            // Trails of several hues on black; an 8-bit cube has few hues to give.
            const size_t hues = GetParam().bits == 8 ? 8 : 20;
            Census census;
            EXPECT_TRUE(xtest::WaitFor([&] {
                Pixels pixels;
                if (!xtest::Grab(fX.Get(), window, &pixels))
                    return false;
                census = xtest::Count(pixels);
                return census.black * 2 > census.total && census.coloured * 500 > census.total &&
                       census.distinct >= hues;
            })) << Describe(census) << host.Stderr();
            host.Signal(SIGTERM);
            ASSERT_TRUE(host.Wait());
            EXPECT_EQ(host.ExitStatus(), 0) << host.Stderr();
            EXPECT_EQ(host.Stderr(), "");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, Depths,
                         ::testing::Values(Depth{8, 32}, Depth{15, 5}, Depth{16, 5},
                                           Depth{16, 5, false}, Depth{24, 0}, Depth{30, 1},
                                           Depth{16, 5, true, true}),
                         [](const auto& info) {
                             return std::to_string(info.param.bits) + "Bit" +
                                    (info.param.shm ? "" : "PlainPutImage") +
                                    (info.param.direct ? "DirectColour" : "");
                         });

// Free cells left in a colormap: as many as one request can take.
int FreeCells(Display* display, Colormap colormap)
{
    unsigned long pixels[256];
    for (int count = 256; count > 0; count--) {
        if (XAllocColorCells(display, colormap, False, nullptr, 0, pixels, unsigned(count))) {
            XFreeColors(display, colormap, pixels, count, 0);
            XSync(display, False);
            return count;
        }
    }
    return 0;
}

TEST(EightBitScreen, ColourCubeIsTakenOnceAndGivenBack)
{
    xtest::Xvfb x;
    std::string error;
    ASSERT_TRUE(x.Start(320, 240, &error, 8)) << error;
    setenv("DISPLAY", x.Name().c_str(), 1);
    Display* display = x.Get();
    const int screen = DefaultScreen(display);
    const Colormap colormap = DefaultColormap(display, screen);
    const int before = FreeCells(display, colormap);

    std::unique_ptr<host::X11Connection> connection = host::X11Connection::Open(&error);
    ASSERT_NE(connection, nullptr) << error;
    auto pixels = std::make_unique<host::X11Pixels>(*connection, DefaultVisual(display, screen),
                                                    8, colormap, false);
    ASSERT_TRUE(pixels->Ok(&error)) << error;
    EXPECT_TRUE(pixels->Converts());
    XSync(connection->Get(), False);
    EXPECT_LT(FreeCells(display, colormap), before / 2);
    pixels.reset();
    XSync(connection->Get(), False);
    EXPECT_EQ(FreeCells(display, colormap), before);
}

}  // namespace
