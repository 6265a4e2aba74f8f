// The clock the saver seeds from: --seed fixes it, so that a run repeats
// exactly, and on two monitors side by side on one Xvfb screen (declared
// through RandR as a desktop with two outputs would be) savers on each
// monitor's window seed apart. Fullscreen covers both monitors or the one
// asked for.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/x11/XSupport.h"

namespace {

using xtest::Child;
using xtest::Pixels;

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string FirstLine(const std::string& text)
{
    return text.substr(0, text.find('\n'));
}

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Rect&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Rect& r)
{
    return out << r.width << "x" << r.height << "+" << r.x << "+" << r.y;
}

// A folder of the test's own for traces and pictures.
class Scratch : public ::testing::Test {
protected:
    void SetUp() override
    {
        char folder[] = "/tmp/quorvels-clock-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        fFolder = folder;
    }
    void TearDown() override { std::filesystem::remove_all(fFolder); }

    std::string fFolder;
};

class Seed : public Scratch {
protected:
    // Runs the host headless to the end; its trace and PNG under name.
    void Run(const std::string& name, const std::vector<std::string>& more)
    {
        std::vector<std::string> arguments = {xtest::HostPath(), "--headless", "--size",
                                              "320x240", "--frames", "120", "--trace",
                                              Path(name, "jsonl"), "--png", Path(name, "png")};
        arguments.insert(arguments.end(), more.begin(), more.end());
        Child host;
        std::string error;
        ASSERT_TRUE(host.Start(arguments, {{"DISPLAY", std::nullopt}}, &error)) << error;
        ASSERT_TRUE(host.Wait());
        EXPECT_EQ(host.ExitStatus(), 0) << host.Stderr();
    }

    std::string Path(const std::string& name, const char* extension)
    {
        return fFolder + "/" + name + "." + extension;
    }
    std::string Read(const std::string& name, const char* extension)
    {
        return ReadFile(Path(name, extension));
    }
};

TEST_F(Seed, HeadlessRunsRepeatByteForByte)
{
    Run("a", {"--seed", "1234"});
    Run("b", {"--seed", "1234"});
    Run("other", {"--seed", "1235"});
    Run("clock", {});

    EXPECT_FALSE(Read("a", "png").empty());
    EXPECT_EQ(Read("a", "png"), Read("b", "png"));
    EXPECT_EQ(Read("a", "jsonl"), Read("b", "jsonl"));
    EXPECT_NE(Read("a", "png"), Read("other", "png"));
    EXPECT_EQ(FirstLine(Read("a", "jsonl")), R"({"op":"StartSaver","preview":false,"clock":1234})");
    // The real clock is not written down.
    EXPECT_EQ(FirstLine(Read("clock", "jsonl")), R"({"op":"StartSaver","preview":false})");
}

class TwoMonitors : public Scratch {
protected:
    void SetUp() override
    {
        Scratch::SetUp();
        std::string error;
        ASSERT_TRUE(fX.Start(1280, 480, &error)) << error;
        // The first takes the screen's one output, the second none: two
        // monitors, as RandR lists them, and nothing else.
        ASSERT_EQ(Xrandr({"--setmonitor", "left", "640/170x480/127+0+0", "screen"}), 0);
        ASSERT_EQ(Xrandr({"--setmonitor", "right", "640/170x480/127+640+0", "none"}), 0);
    }

    int Xrandr(const std::vector<std::string>& arguments)
    {
        std::vector<std::string> argv = {"/usr/bin/xrandr"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        Child child;
        std::string error;
        if (!child.Start(argv, xtest::On(fX), &error) || !child.Wait())
            return -1;
        return child.ExitStatus();
    }

    void Start(Child& host, std::vector<std::string> arguments, xtest::Environment more = {})
    {
        arguments.insert(arguments.begin(), xtest::HostPath());
        std::string error;
        ASSERT_TRUE(host.Start(arguments, xtest::On(fX, more), &error)) << error;
    }

    Rect Where(Window window)
    {
        XWindowAttributes attributes;
        Window child;
        Rect rect;
        if (XGetWindowAttributes(fX.Get(), window, &attributes) &&
            XTranslateCoordinates(fX.Get(), window, DefaultRootWindow(fX.Get()), 0, 0, &rect.x,
                                  &rect.y, &child)) {
            rect.width = attributes.width;
            rect.height = attributes.height;
        }
        return rect;
    }

    // The host's fullscreen window where it lies, once it shows blooms.
    Rect Fullscreen(Child& host, std::vector<std::string> arguments)
    {
        Start(host, arguments);
        Window window = 0;
        xtest::WaitFor([&] {
            window = xtest::FindWindow(fX.Get(), "Quorvels");
            return xtest::Viewable(fX.Get(), window);
        });
        EXPECT_TRUE(xtest::Viewable(fX.Get(), window)) << host.Stderr();
        EXPECT_TRUE(xtest::WaitForBlooms(fX.Get(), window)) << host.Stderr();
        Rect rect = Where(window);
        host.Signal(SIGTERM);
        EXPECT_TRUE(host.Wait());
        EXPECT_EQ(host.ExitStatus(), 0) << host.Stderr();
        return rect;
    }

    xtest::Xvfb fX;
};

TEST_F(TwoMonitors, FullscreenCoversBothOrTheOneAskedFor)
{
    Child all;
    EXPECT_EQ(Fullscreen(all, {"--fullscreen"}), (Rect{0, 0, 1280, 480}));
    Child second;
    const std::string trace = fFolder + "/second.jsonl";
    EXPECT_EQ(Fullscreen(second, {"--fullscreen", "--monitor", "1", "--seed", "100", "--trace",
                                  trace}),
              (Rect{640, 0, 640, 480}));
    // The second monitor's clock runs a second ahead.
    EXPECT_EQ(FirstLine(ReadFile(trace)), R"({"op":"StartSaver","preview":false,"clock":101})");
}

TEST_F(TwoMonitors, DaemonWindowsOnEachMonitorShowDifferentPictures)
{
    // One window per monitor, as a screen saver daemon makes them.
    Display* display = fX.Get();
    Window windows[2];
    for (int k = 0; k < 2; k++) {
        windows[k] = XCreateSimpleWindow(display, DefaultRootWindow(display), 640 * k, 0, 640,
                                         480, 0, 0, 0);
        XSetWindowAttributes attributes = {};
        attributes.override_redirect = True;
        XChangeWindowAttributes(display, windows[k], CWOverrideRedirect, &attributes);
        XMapWindow(display, windows[k]);
    }
    XSync(display, False);
    ASSERT_TRUE(xtest::WaitFor([&] { return xtest::Viewable(display, windows[1]); }));

    // Started alike, as the daemon starts them; a fixed number of frames, so
    // that the same seed would draw the very same picture.
    Child hosts[2];
    for (int k = 0; k < 2; k++) {
        Start(hosts[k],
              {"--root", "--seed", "7", "--frames", "90", "--trace",
               fFolder + "/" + std::to_string(k) + ".jsonl"},
              {{"XSCREENSAVER_WINDOW", xtest::Hex(windows[k])}});
    }
    Pixels shown[2];
    for (int k = 0; k < 2; k++) {
        ASSERT_TRUE(hosts[k].Wait());
        EXPECT_EQ(hosts[k].ExitStatus(), 0) << hosts[k].Stderr();
        ASSERT_TRUE(xtest::Grab(display, windows[k], &shown[k]));
        EXPECT_GT(xtest::Count(shown[k]).coloured, 0);
        const std::string trace = ReadFile(fFolder + "/" + std::to_string(k) + ".jsonl");
        EXPECT_EQ(FirstLine(trace), R"({"op":"StartSaver","preview":false,"clock":)" +
                                        std::to_string(7 + k) + "}");
    }
    EXPECT_TRUE(shown[0].argb != shown[1].argb) << "the same picture on both monitors";

    // One view over the whole root window, both monitors: no offset.
    Child whole;
    const std::string trace = fFolder + "/root.jsonl";
    Start(whole, {"--root", "--seed", "7", "--frames", "1", "--trace", trace});
    ASSERT_TRUE(whole.Wait());
    EXPECT_EQ(whole.ExitStatus(), 0) << whole.Stderr();
    EXPECT_EQ(FirstLine(ReadFile(trace)), R"({"op":"StartSaver","preview":false,"clock":7})");
}

TEST_F(TwoMonitors, MissingMonitorIsOneLineAndStatus2)
{
    Child host;
    Start(host, {"--fullscreen", "--monitor", "2"});
    ASSERT_TRUE(host.Wait());
    EXPECT_EQ(host.ExitStatus(), 2);
    const std::string text = host.Stderr();
    EXPECT_NE(text.find("no monitor 2"), std::string::npos) << text;
    EXPECT_NE(text.find("2 monitors (0 to 1)"), std::string::npos) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
}

}  // namespace
