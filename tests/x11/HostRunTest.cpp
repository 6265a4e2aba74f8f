// saverhost on a private Xvfb, driven from outside as a user or a screen
// saver daemon would: windows, input, signals, foreign windows, failures.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cstring>
#include <ostream>

#include "tests/x11/XSupport.h"

namespace {

using xtest::Census;
using xtest::Child;
using xtest::Environment;
using xtest::Pixels;

// Runs the host as a child process and judges it only by what can be seen from outside: the pixels
// and windows on the X server, its exit status and its standard error. A typical test starts the
// host, waits until blooms show, then acts on it with a signal, input or a change to its window,
// and waits for its end. The wait for blooms comes first because it proves that the host is up and
// drawing. A requested stop must give status 0 and no output, a bad or vanished window or display
// 2, and a server lost during the run 1.
std::string Describe(const Census& c)
{
    return "black " + std::to_string(c.black) + ", coloured " + std::to_string(c.coloured) +
           " of " + std::to_string(c.total) + ", distinct " + std::to_string(c.distinct);
}

// Counts line ends, not lines of text: a message without its final newline gives 0, so a check for
// 1 also demands the newline.
int Lines(const std::string& text)
{
    return int(std::count(text.begin(), text.end(), '\n'));
}

// Gives each test a server of its own, so no window or picture is left over from another test. The
// fixture outlives the locals of a test body, so the server is still there when a Child goes out
// of scope.
class Desktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        // The fullscreen cases below expect exactly this size.
        ASSERT_TRUE(fX.Start(1280, 720, &error)) << error;
    }

    Display* D() { return fX.Get(); }

    // Puts the host's path before the arguments and adds the environment to what the child needs
    // to reach this server. A failed ASSERT leaves only this helper, not the test that called it.
    void Start(Child& host, std::vector<std::string> arguments, Environment environment = {})
    {
        arguments.insert(arguments.begin(), xtest::HostPath());
        std::string error;
        ASSERT_TRUE(host.Start(arguments, xtest::On(fX, environment), &error)) << error;
    }

    // The host's own top-level window, once it is shown.
    Window WaitForWindow(const std::string& title) { return xtest::WaitForWindow(D(), title); }

    // Only waits, so the caller must already have given the host a reason to end. The output must
    // be empty: even a harmless warning fails the test.
    void ExpectCleanExit(Child& host)
    {
        ASSERT_TRUE(host.Wait()) << "the host did not end";
        EXPECT_EQ(host.ExitStatus(), 0) << host.Stderr();
        EXPECT_EQ(host.Stderr(), "");
    }

    xtest::Xvfb fX;
};

// --- a window of its own ---------------------------------------------------

struct Variant {
    const char* name;
    Environment environment;
};
// GoogleTest finds this by its name and prints the case with it instead of the bytes of the
// struct.
void PrintTo(const Variant& value, std::ostream* out)
{
    *out << value.name;
}

class WindowRun : public Desktop, public ::testing::WithParamInterface<Variant> {};

TEST_P(WindowRun, ShowsBloomTrailsOnBlack)
{
    Child host;
    Start(host, {}, GetParam().environment);
    Window window = WaitForWindow("Quorvels");
    ASSERT_NE(window, 0u) << host.Stderr();
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(D(), window, &attributes));
    // Started without arguments, so this is the host's default size.
    EXPECT_EQ(attributes.width, 800);
    EXPECT_EQ(attributes.height, 600);

    Census census;
    EXPECT_TRUE(xtest::WaitForBlooms(D(), window, &census)) << Describe(census);
    host.Signal(SIGTERM);
    ExpectCleanExit(host);
}

// The same picture is expected whichever way it reaches the server; the variables each switch one
// way off.
INSTANTIATE_TEST_SUITE_P(Transfers, WindowRun,
                         ::testing::Values(Variant{"SharedMemoryAndPresent", {}},
                                           Variant{"PlainPutImage", {{"QUORVELS_NO_SHM", "1"}}},
                                           Variant{"TimerPacing", {{"QUORVELS_NO_PRESENT", "1"}}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Desktop, ViewFollowsTheWindowWhenItGrows)
{
    Child host;
    Start(host, {"--size", "200x150"});
    Window window = WaitForWindow("Quorvels");
    ASSERT_NE(window, 0u) << host.Stderr();
    ASSERT_TRUE(xtest::WaitForBlooms(D(), window));

    XResizeWindow(D(), window, 640, 480);
    XSync(D(), False);
    // Only a view that grew with the window can draw beyond its first size.
    Census outside;
    // Polls, since the host learns of the new size on its own time. Until the grab is 640 wide it
    // still shows the old window.
    EXPECT_TRUE(xtest::WaitFor([&] {
        Pixels pixels;
        if (!xtest::Grab(D(), window, &pixels) || pixels.width != 640)
            return false;
        // The two counts split the added area without overlap: everything from column 200 on, then
        // the rows from 150 down in the first 200 columns.
        outside = xtest::Count(pixels, 200, 0);
        Census below = xtest::Count(pixels, 0, 150, 200);
        outside.coloured += below.coloured;
        return outside.coloured > 50;
    })) << Describe(outside);
    host.Signal(SIGTERM);
    ExpectCleanExit(host);
}

// --- quitting on input -----------------------------------------------------

struct Quit {
    const char* name;
    std::vector<std::string> arguments;
    const char* title;
    int width, height;
    std::vector<std::string> input;  // xdotool; empty: close the window
};
void PrintTo(const Quit& value, std::ostream* out)
{
    *out << value.name;
}

class QuitOn : public Desktop, public ::testing::WithParamInterface<Quit> {};

TEST_P(QuitOn, Input)
{
    const Quit& quit = GetParam();
    // Places the pointer before the host starts, so that it rests during the run and the motion
    // case moves it from a known point, 100 to 140 across.
    ASSERT_EQ(xtest::Xdotool(fX, {"mousemove", "100", "100"}), 0);
    Child host;
    Start(host, quit.arguments);
    Window window = WaitForWindow(quit.title);
    ASSERT_NE(window, 0u) << host.Stderr();
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(D(), window, &attributes));
    EXPECT_EQ(attributes.width, quit.width);
    EXPECT_EQ(attributes.height, quit.height);
    // Running, with its grabs and pointer baseline in place.
    ASSERT_TRUE(xtest::WaitForBlooms(D(), window));

    // Does what a window manager does when the user closes a window. With an empty event mask the
    // message goes to the client that created the window.
    if (quit.input.empty()) {
        XEvent event = {};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(D(), "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = long(XInternAtom(D(), "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(D(), window, False, NoEventMask, &event);
        // Pushes the event out of Xlib's buffer; without it the host might not get it while this
        // test waits.
        XSync(D(), False);
    } else {
        ASSERT_EQ(xtest::Xdotool(fX, quit.input), 0);
    }
    ExpectCleanExit(host);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, QuitOn,
    ::testing::Values(
        Quit{"WindowEscape", {}, "Quorvels", 800, 600, {"key", "Escape"}},
        Quit{"WindowQ", {}, "Quorvels", 800, 600, {"key", "q"}},
        Quit{"WindowClosed", {}, "Quorvels", 800, 600, {}},
        Quit{"PreviewEscape", {"--preview"}, "Quorvels", 160, 120, {"key", "Escape"}},
        Quit{"FullscreenKey", {"--fullscreen"}, "Quorvels", 1280, 720, {"key", "a"}},
        Quit{"FullscreenButton", {"--fullscreen"}, "Quorvels", 1280, 720, {"click", "1"}},
        Quit{"FullscreenMotion", {"--fullscreen"}, "Quorvels", 1280, 720,
             {"mousemove_relative", "--", "40", "0"}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- windows that already exist -------------------------------------------

struct Adopt {
    const char* name;
    bool decimal;
    bool root;        // --root with XSCREENSAVER_WINDOW set
    bool rootAndId;   // --root --window-id, as the settings app previews
};
void PrintTo(const Adopt& value, std::ostream* out)
{
    *out << value.name;
}

class ExistingWindow : public Desktop, public ::testing::WithParamInterface<Adopt> {};

TEST_P(ExistingWindow, IsDrawnOnFollowedAndLetGo)
{
    const Adopt& adopt = GetParam();
    Window window = XCreateSimpleWindow(D(), DefaultRootWindow(D()), 100, 100, 320, 240, 0, 0,
                                        0);
    XStoreName(D(), window, "test window");
    XMapWindow(D(), window);
    XSync(D(), False);
    // The window must be viewable before the host draws, as its pixels can't be read back
    // otherwise.
    ASSERT_TRUE(xtest::WaitFor([&] { return xtest::Viewable(D(), window); }));

    const std::string id = adopt.decimal ? std::to_string(window) : xtest::Hex(window);
    Child host;
    if (adopt.root)
        Start(host, {"-root"}, {{"XSCREENSAVER_WINDOW", id}});
    else if (adopt.rootAndId)
        Start(host, {"--root", "--window-id", id});
    else
        Start(host, {"--window-id", id});
    Census census;
    ASSERT_TRUE(xtest::WaitForBlooms(D(), window, &census)) << Describe(census) << host.Stderr();
    // The adopted window has another title, so a match could only be a window the host made.
    EXPECT_EQ(xtest::FindWindow(D(), "Quorvels"), 0u) << "the host mapped a window of its own";

    // The daemon resizes its window when the screen changes.
    XResizeWindow(D(), window, 480, 360);
    XSync(D(), False);
    // Again two parts that don't overlap: columns from 320 on, then the rows from 240 down to
    // their left.
    EXPECT_TRUE(xtest::WaitFor([&] {
        Pixels pixels;
        if (!xtest::Grab(D(), window, &pixels) || pixels.width != 480)
            return false;
        return xtest::Count(pixels, 320, 0).coloured + xtest::Count(pixels, 0, 240, 320).coloured >
               50;
    }));

    // A window that vanishes ends the run with a clear message.
    XDestroyWindow(D(), window);
    XSync(D(), False);
    ASSERT_TRUE(host.Wait());
    EXPECT_EQ(host.ExitStatus(), 2);
    const std::string text = host.Stderr();
    // The message gives the id in hex, even in the case that passed it in decimal.
    EXPECT_NE(text.find(xtest::Hex(window)), std::string::npos) << text;
    EXPECT_NE(text.find("went away"), std::string::npos) << text;
    EXPECT_EQ(Lines(text), 1) << text;
}

INSTANTIATE_TEST_SUITE_P(Ways, ExistingWindow,
                         ::testing::Values(Adopt{"WindowIdHex", false, false, false},
                                           Adopt{"WindowIdDecimal", true, false, false},
                                           Adopt{"DaemonWindow", false, true, false},
                                           Adopt{"RootAndWindowId", false, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Desktop, BadWindowsFailWithOneLineAndStatus2)
{
    Window inputOnly = XCreateWindow(D(), DefaultRootWindow(D()), 0, 0, 10, 10, 0, 0, InputOnly,
                                     CopyFromParent, 0, nullptr);
    // The host asks over its own connection, so the server must have created the window before it
    // starts.
    XSync(D(), False);
    struct Case {
        std::vector<std::string> arguments;
        Environment environment;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {{"--window-id", "0x7ffffff0"}, {}, "window 0x7ffffff0 does not exist"},
        {{"--root"}, {{"XSCREENSAVER_WINDOW", "0x7ffffff0"}}, "window 0x7ffffff0"},
        {{"--root"}, {{"XSCREENSAVER_WINDOW", "nonsense"}}, "bad XSCREENSAVER_WINDOW 'nonsense'"},
        {{"--window-id", xtest::Hex(inputOnly)}, {}, "input-only"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments[0] + " " + c.expected);
        Child host;
        Start(host, c.arguments, c.environment);
        // Nothing is sent to the host here: it has to give up by itself.
        ASSERT_TRUE(host.Wait());
        EXPECT_EQ(host.ExitStatus(), 2);
        const std::string text = host.Stderr();
        EXPECT_NE(text.find(c.expected), std::string::npos) << text;
        EXPECT_EQ(Lines(text), 1) << text;
        // Xlib's default error handler prints this text, so finding it would mean that the error
        // got past the host's own handling.
        EXPECT_EQ(text.find("X Error"), std::string::npos) << text;
    }
}

// --- the root window and stop signals ------------------------------------

class RootRun : public Desktop, public ::testing::WithParamInterface<int> {};

TEST_P(RootRun, EndsCleanlyOnStopSignal)
{
    Window root = DefaultRootWindow(D());
    Child host;
    Start(host, {"-root"});
    Census census;
    ASSERT_TRUE(xtest::WaitForBlooms(D(), root, &census)) << Describe(census) << host.Stderr();
    Window parent, top;
    Window* children = nullptr;
    // Starts at 1 so that a failed query can't pass for a root without children.
    unsigned count = 1;
    XQueryTree(D(), root, &top, &parent, &children, &count);
    if (children != nullptr)
        XFree(children);
    EXPECT_EQ(count, 0u) << "the host made a window of its own on the root";

    host.Signal(GetParam());
    ExpectCleanExit(host);
}

// Names the cases after the signals, such as TERM for SIGTERM.
INSTANTIATE_TEST_SUITE_P(Signals, RootRun, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

// --- a server that is missing or goes away --------------------------------

TEST(NoDisplay, IsOneLineAndStatus2)
{
    // A variable that is unset, one that is empty, and a display number where no server is
    // expected.
    const std::vector<std::optional<std::string>> displays = {std::nullopt, "", ":65000"};
    for (const auto& display : displays) {
        SCOPED_TRACE(display ? "DISPLAY='" + *display + "'" : "DISPLAY unset");
        Child host;
        std::string error;
        ASSERT_TRUE(host.Start({xtest::HostPath()}, {{"DISPLAY", display}}, &error)) << error;
        ASSERT_TRUE(host.Wait());
        EXPECT_EQ(host.ExitStatus(), 2);
        const std::string text = host.Stderr();
        EXPECT_NE(text.find("display"), std::string::npos) << text;
        EXPECT_EQ(Lines(text), 1) << text;
    }
}

TEST_F(Desktop, LostServerIsReportedOnceAndEndsTheRun)
{
    Child host;
    Start(host, {});
    Window window = WaitForWindow("Quorvels");
    ASSERT_NE(window, 0u) << host.Stderr();
    ASSERT_TRUE(xtest::WaitForBlooms(D(), window));
    // Taken while the server runs, for the expected message.
    const std::string name = fX.Name();
    fX.Stop();

    ASSERT_TRUE(host.Wait());
    EXPECT_FALSE(host.Signalled()) << "the host died of a signal";
    EXPECT_EQ(host.ExitStatus(), 1);
    // Compares the whole output, so a second report or a stray Xlib line fails too.
    EXPECT_EQ(host.Stderr(),
              "saverhost: lost the connection to the X server on display '" + name + "'\n");
}

}  // namespace
