// saverhost on a real compositor (sway's headless backend), driven from
// outside as a user or an idle manager would: windows, resizes, fullscreen,
// the overlay on two outputs, HiDPI, keys, signals and failures.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <thread>
#include <tuple>

#include "tests/wayland/WaylandSupport.h"

namespace {

using wltest::Compositor;
using xtest::Child;
using xtest::Pixels;

const char* kOneOutput = "output HEADLESS-1 resolution 1280x720\n";
const char* kTwoOutputs =
    "output HEADLESS-1 resolution 640x480 position 0 0\n"
    "output HEADLESS-2 resolution 640x480 position 640 0\n";
const char* kHiDpi =
    "output HEADLESS-1 resolution 640x480 position 0 0\n"
    "output HEADLESS-2 resolution 640x480 position 640 0 scale 2\n";

int Lines(const std::string& text)
{
    return int(std::count(text.begin(), text.end(), '\n'));
}

// How much two pictures' coloured pixels coincide: 1 the same, 0 apart.
double Overlap(const Pixels& a, const Pixels& b)
{
    long both = 0, either = 0;
    for (size_t i = 0; i < a.argb.size() && i < b.argb.size(); i++) {
        bool x = a.argb[i] != 0, y = b.argb[i] != 0;
        both += x && y;
        either += x || y;
    }
    return either > 0 ? double(both) / double(either) : 1.0;
}

class OnSway : public ::testing::Test {
protected:
    void Begin(int outputs, const char* config)
    {
        std::string error;
        ASSERT_TRUE(fSway.Start(Compositor::Kind::Sway, outputs, config, &error)) << error;
    }

    void Start(Child& host, std::vector<std::string> arguments, xtest::Environment more = {})
    {
        std::string error;
        ASSERT_TRUE(host.Start(wltest::Host(fSway, arguments), fSway.Env(more), &error)) << error;
    }

    // Waits until the screenshot of output (empty: all of them) shows blooms.
    bool WaitForBlooms(const std::string& output, Pixels* last = nullptr)
    {
        Pixels pixels;
        bool shown = xtest::WaitFor(
            [&] { return fSway.Shot(output, &pixels) && wltest::ShowsBlooms(pixels); });
        if (last != nullptr)
            *last = pixels;
        return shown;
    }

    void ExpectCleanExit(Child& host)
    {
        ASSERT_TRUE(host.Wait()) << "the host did not end";
        EXPECT_EQ(host.ExitStatus(), 0) << host.Stderr();
        EXPECT_EQ(host.Stderr(), "");
    }

    std::string Trace() const { return fSway.Home() + "/trace.jsonl"; }

    Compositor fSway;
};

// --- windows -----------------------------------------------------------------

TEST_F(OnSway, WindowShowsBloomsFollowsItsSizeAndQuitsOnQ)
{
    Begin(1, kOneOutput);
    Child host;
    Start(host, {"--trace", Trace()});
    ASSERT_TRUE(xtest::WaitFor([&] {
        std::string tree = fSway.Sway({"-t", "get_tree"});
        return tree.find("\"app_id\": \"quorvels\"") != std::string::npos &&
               tree.find("\"name\": \"Quorvels\"") != std::string::npos;
    })) << host.Stderr();
    EXPECT_TRUE(WaitForBlooms("HEADLESS-1"));

    // Without border or title, the window's size is the view's.
    fSway.Sway({"[app_id=quorvels] floating enable, border none, resize set 300 200"});
    ASSERT_TRUE(xtest::WaitFor([&] {
        return fSway.Sway({"-t", "get_tree"}).find("\"width\": 300") != std::string::npos;
    }));
    // A few frames at the new size before the key.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(wltest::TypeUntilGone(fSway, host, {"q"}));
    ExpectCleanExit(host);

    std::vector<std::pair<int, int>> sizes = wltest::DrawSizes(Trace());
    ASSERT_FALSE(sizes.empty());
    EXPECT_GT(sizes.front().first, 300) << "the tiled window starts larger";
    EXPECT_EQ(sizes.back(), std::make_pair(300, 200)) << "the view follows the window";
}

// Fullscreen covers the output with its device pixels, shown one to one (on
// a scale-2 output too: no pixel doubled), and quits on any key.
struct FullscreenCase {
    const char* name;
    int outputs;
    const char* config;
    std::vector<std::string> arguments;
    const char* output;
    int width;   // device pixels
    int height;
    bool byKey;  // the keyboard goes to the focused output only
    const char* trace;  // a saver on every output writes one per output
};
void PrintTo(const FullscreenCase& value, std::ostream* out)
{
    *out << value.name;
}

class Fullscreen : public OnSway, public ::testing::WithParamInterface<FullscreenCase> {};

TEST_P(Fullscreen, CoversTheOutputInDevicePixels)
{
    const FullscreenCase& c = GetParam();
    Begin(c.outputs, c.config);
    Child host;
    std::vector<std::string> arguments = c.arguments;
    arguments.insert(arguments.end(), {"--fullscreen", "--trace", Trace()});
    Start(host, arguments);
    Pixels shot;
    ASSERT_TRUE(WaitForBlooms(c.output, &shot)) << host.Stderr();
    EXPECT_EQ(shot.width, c.width);
    EXPECT_FALSE(wltest::PixelDoubled(shot)) << "the picture is magnified, not crisp";
    EXPECT_NE(fSway.Sway({"-t", "get_tree"}).find("\"fullscreen_mode\": 1"), std::string::npos);
    if (c.byKey) {
        // A key that a window would ignore.
        ASSERT_TRUE(wltest::TypeUntilGone(fSway, host, {"x"}));
    } else {
        host.Signal(SIGTERM);
    }
    ExpectCleanExit(host);
    // The saver starts once the compositor has sized the surface: no frame
    // is drawn for a view the output never shows.
    std::vector<std::pair<int, int>> sizes = wltest::DrawSizes(fSway.Home() + "/" + c.trace);
    ASSERT_FALSE(sizes.empty());
    for (size_t i = 0; i < sizes.size(); i++)
        ASSERT_EQ(sizes[i], std::make_pair(c.width, c.height)) << "frame " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, Fullscreen,
    ::testing::Values(
        FullscreenCase{"one_output", 1, kOneOutput, {}, "HEADLESS-1", 1280, 720, true,
                       "trace.HEADLESS-1.jsonl"},
        FullscreenCase{"scale_two_monitor_1", 2, kHiDpi, {"--monitor", "1"}, "HEADLESS-2", 640,
                       480, false, "trace.jsonl"}),
    [](const auto& info) { return std::string(info.param.name); });

// What the compositor shows of a fixed-seed run is, pixel for pixel, the
// headless picture of the same frame: nothing lost between the buffers the
// frames are drawn into in turn, nothing of the readout left in the picture.
struct SamePictureCase {
    const char* name;
    std::vector<std::string> arguments;
};
void PrintTo(const SamePictureCase& value, std::ostream* out)
{
    *out << value.name;
}

class SamePicture : public OnSway, public ::testing::WithParamInterface<SamePictureCase> {};

TEST_P(SamePicture, AsHeadless)
{
    Begin(1, "output HEADLESS-1 resolution 640x480\ndefault_border none\n");
    Child host;
    // Slow enough that the run is stopped waiting, its last frame shown.
    std::vector<std::string> arguments = {"--seed", "1766408157", "--rate", "5",
                                          "--trace", Trace()};
    arguments.insert(arguments.end(), GetParam().arguments.begin(), GetParam().arguments.end());
    Start(host, arguments);
    ASSERT_TRUE(WaitForBlooms("HEADLESS-1")) << host.Stderr();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    host.Signal(SIGSTOP);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Pixels shown;
    const bool shot = fSway.Shot("HEADLESS-1", &shown);
    host.Signal(SIGCONT);
    ASSERT_TRUE(shot);
    host.Signal(SIGTERM);
    ExpectCleanExit(host);

    const std::vector<std::pair<int, int>> sizes = wltest::DrawSizes(Trace());
    ASSERT_GT(sizes.size(), 2u);
    ASSERT_EQ(sizes.back(), std::make_pair(shown.width, shown.height));
    // Stopped between drawing a frame and sending it, the one before shows;
    // let go again, it may draw one more before the signal ends it.
    bool same = false;
    for (size_t frames = sizes.size(); frames + 2 >= sizes.size() && frames > 0 && !same;
         frames--) {
        const std::string png = fSway.Home() + "/headless.png";
        ASSERT_EQ(fSway.Run({fSway.HostPath(), "--headless", "--seed", "1766408157", "--size",
                             std::to_string(shown.width) + "x" + std::to_string(shown.height),
                             "--frames", std::to_string(frames), "--png", png}),
                  0);
        Pixels headless;
        ASSERT_TRUE(wltest::ReadPng(png, &headless));
        same = headless.argb == shown.argb;
    }
    EXPECT_TRUE(same) << "the output shows another picture than the headless run's";
}

INSTANTIATE_TEST_SUITE_P(
    Modes, SamePicture,
    ::testing::Values(SamePictureCase{"window", {}},
                      SamePictureCase{"fullscreen", {"--fullscreen", "--monitor", "0"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Fullscreen quits on a button or on the pointer moving on, not on jitter.
TEST_F(OnSway, FullscreenQuitsOnPointerButUnmovedByJitter)
{
    Begin(1, kOneOutput);
    for (const char* how : {"move", "click"}) {
        SCOPED_TRACE(how);
        Child host;
        Start(host, {"--fullscreen"});
        ASSERT_TRUE(WaitForBlooms("HEADLESS-1")) << host.Stderr();
        ASSERT_EQ(fSway.Run({fSway.PointerPath(), "move", "2", "0", "move", "-3", "1", "move",
                             "2", "-1"}),
                  0);
        EXPECT_TRUE(host.Running()) << "a few pixels of jitter ended the run";
        std::vector<std::string> actions = {"click"};
        if (std::string(how) == "move")
            actions = {"move", "30", "0", "move", "30", "10"};
        ASSERT_TRUE(wltest::PointUntilGone(fSway, host, actions));
        ExpectCleanExit(host);
    }
}

// --- every output --------------------------------------------------------------

const long long kSeed = 1766400000;

// The overlay, and fullscreen, cover every output with a saver of its own,
// or the one --monitor names. The k-th output's saver reads the clock k
// seconds ahead, as on X11, and writes a trace of its own.
struct CoverCase {
    const char* name;
    std::vector<std::string> arguments;
    // Per output covered: its name, its trace, the clock's lead on the seed.
    std::vector<std::tuple<const char*, const char*, int>> covered;
    bool byKey = true;  // a window on an output without focus gets no keys
};
void PrintTo(const CoverCase& value, std::ostream* out)
{
    *out << value.name;
}

class Covers : public OnSway, public ::testing::WithParamInterface<CoverCase> {};

TEST_P(Covers, EachOutputWithASaverAndAClockOfItsOwn)
{
    const CoverCase& c = GetParam();
    Begin(2, kTwoOutputs);
    Child host;
    std::vector<std::string> arguments = c.arguments;
    arguments.insert(arguments.end(), {"--seed", std::to_string(kSeed), "--trace", Trace()});
    Start(host, arguments);
    std::vector<Pixels> shots(c.covered.size());
    for (size_t k = 0; k < c.covered.size(); k++)
        ASSERT_TRUE(WaitForBlooms(std::get<0>(c.covered[k]), &shots[k])) << host.Stderr();
    // Savers a second apart draw blooms in other places.
    if (shots.size() == 2) {
        EXPECT_LT(Overlap(shots[0], shots[1]), 0.5);
    }
    if (c.byKey)
        ASSERT_TRUE(wltest::TypeUntilGone(fSway, host, {"x"}));
    else
        host.Signal(SIGTERM);
    ExpectCleanExit(host);

    std::vector<std::string> traces;
    for (const auto& entry : std::filesystem::directory_iterator(fSway.Home())) {
        if (entry.path().extension() == ".jsonl")
            traces.push_back(entry.path().filename().string());
    }
    std::sort(traces.begin(), traces.end());
    std::vector<std::string> expected;
    for (const auto& [output, trace, lead] : c.covered) {
        expected.push_back(trace);
        const std::string path = fSway.Home() + "/" + trace;
        EXPECT_EQ(wltest::StartClock(path), kSeed + lead) << trace;
        std::vector<std::pair<int, int>> sizes = wltest::DrawSizes(path);
        ASSERT_FALSE(sizes.empty()) << trace;
        EXPECT_EQ(sizes.front(), std::make_pair(640, 480)) << trace;
    }
    EXPECT_EQ(traces, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, Covers,
    ::testing::Values(
        CoverCase{"overlay",
                  {"--overlay"},
                  {{"HEADLESS-1", "trace.HEADLESS-1.jsonl", 0},
                   {"HEADLESS-2", "trace.HEADLESS-2.jsonl", 1}}},
        CoverCase{"fullscreen",
                  {"--fullscreen"},
                  {{"HEADLESS-1", "trace.HEADLESS-1.jsonl", 0},
                   {"HEADLESS-2", "trace.HEADLESS-2.jsonl", 1}}},
        CoverCase{"overlay_monitor_1",
                  {"--overlay", "--monitor", "1"},
                  {{"HEADLESS-2", "trace.jsonl", 1}}},
        CoverCase{"fullscreen_monitor_1",
                  {"--fullscreen", "--monitor", "1"},
                  {{"HEADLESS-2", "trace.jsonl", 1}},
                  false}),
    [](const auto& info) { return std::string(info.param.name); });

// Outputs plugged in while the saver runs get a saver of their own; one
// unplugged ends its saver, whose trace is then written whole, and the run
// goes on on the others.
class Hotplug : public ::testing::TestWithParam<const char*> {};

TEST_P(Hotplug, NewOutputsAreCoveredAndGoneOnesLetGo)
{
    Compositor sway;
    std::string error;
    ASSERT_TRUE(sway.Start(Compositor::Kind::SwayOnX11, 1, "", &error)) << error;
    Child host;
    const std::string trace = sway.Home() + "/trace.jsonl";
    ASSERT_TRUE(host.Start(wltest::Host(sway, {GetParam(), "--seed", std::to_string(kSeed),
                                               "--trace", trace}),
                           sway.Env(), &error))
        << error;
    auto blooms = [&](const char* output) {
        Pixels pixels;
        return xtest::WaitFor(
            [&] { return sway.Shot(output, &pixels) && wltest::ShowsBlooms(pixels); });
    };
    ASSERT_TRUE(blooms("X11-1")) << host.Stderr();

    ASSERT_TRUE(sway.CreateOutput());
    ASSERT_TRUE(blooms("X11-2")) << host.Stderr();

    ASSERT_TRUE(sway.Unplug("X11-1"));
    const std::string first = sway.Home() + "/trace.X11-1.jsonl";
    ASSERT_TRUE(xtest::WaitFor([&] { return std::filesystem::exists(first); })) << host.Stderr();
    ASSERT_TRUE(host.Running()) << host.Stderr();
    Pixels before, after;
    ASSERT_TRUE(sway.Shot("X11-2", &before));
    EXPECT_TRUE(xtest::WaitFor([&] {
        return sway.Shot("X11-2", &after) && after.argb != before.argb;
    })) << "the saver left on the other output stopped";

    ASSERT_TRUE(wltest::TypeUntilGone(sway, host, {"x"}));
    ASSERT_TRUE(host.Wait());
    EXPECT_EQ(host.ExitStatus(), 0) << host.Stderr();
    EXPECT_EQ(host.Stderr(), "");
    EXPECT_EQ(wltest::StartClock(first), kSeed);
    EXPECT_EQ(wltest::StartClock(sway.Home() + "/trace.X11-2.jsonl"), kSeed + 1);
    EXPECT_FALSE(wltest::DrawSizes(first).empty());
}

INSTANTIATE_TEST_SUITE_P(Modes, Hotplug, ::testing::Values("--overlay", "--fullscreen"),
                         [](const auto& info) { return std::string(info.param + 2); });

// --- under an idle manager -------------------------------------------------------

// The swayidle line the README gives, its continued lines joined.
std::string ReadmeIdleRecipe()
{
    std::ifstream in(std::string(QUORVELS_SOURCE_DIR) + "/README.md");
    std::string line, recipe;
    bool inside = false;
    while (std::getline(in, line)) {
        if (!inside && line.rfind("swayidle -w", 0) != 0)
            continue;
        inside = true;
        const bool continued = !line.empty() && line.back() == '\\';
        recipe += continued ? line.substr(0, line.size() - 1) : line;
        if (!continued)
            break;
    }
    return recipe;
}

bool Alive(pid_t pid, const char* name)
{
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string seen;
    return std::getline(comm, seen) && seen == name;
}

// The recipe starts the saver without holding up the lock that comes later,
// and ends it when the user is back, even when the input goes to the lock
// (here: a pointer nudge too small to end the saver itself). swaylock cannot
// run headless; a stand-in records that it was called.
TEST_F(OnSway, ReadmeIdleRecipeLocksLaterAndEndsTheSaverOnResume)
{
    std::string recipe = ReadmeIdleRecipe();
    ASSERT_NE(recipe.find("timeout 300"), std::string::npos) << recipe;
    ASSERT_NE(recipe.find("timeout 600"), std::string::npos) << recipe;
    recipe.replace(recipe.find("timeout 300"), 11, "timeout 1");
    recipe.replace(recipe.find("timeout 600"), 11, "timeout 3");

    Begin(1, kOneOutput);
    const std::string bin = fSway.Home() + "/bin";
    std::filesystem::create_directory(bin);
    {
        std::ofstream lock(bin + "/swaylock");
        lock << "#!/bin/sh\necho \"$@\" >> \"$HOME/locked\"\n";
    }
    std::filesystem::permissions(bin + "/swaylock", std::filesystem::perms(0755));
    const std::string hostFolder = std::filesystem::path(fSway.HostPath()).parent_path();
    Child idle;
    std::string error;
    ASSERT_TRUE(idle.Start(fSway.AsUser({"/bin/sh", "-c", "exec " + recipe}),
                           fSway.Env({{"PATH", bin + ":" + hostFolder + ":/usr/bin:/bin"}}),
                           &error))
        << error;

    const std::string pidFile = fSway.Runtime() + "/quorvels-idle.pid";
    pid_t saver = 0;
    ASSERT_TRUE(xtest::WaitFor([&] {
        std::ifstream in(pidFile);
        return bool(in >> saver) && Alive(saver, "saverhost");
    })) << idle.Stderr();
    EXPECT_TRUE(WaitForBlooms("HEADLESS-1"));
    const std::string locked = fSway.Home() + "/locked";
    ASSERT_TRUE(xtest::WaitFor([&] { return std::filesystem::exists(locked); }))
        << "the lock never came while the saver ran";
    EXPECT_TRUE(Alive(saver, "saverhost")) << "the saver ended before the user came back";
    std::ifstream calls(locked);
    std::string call;
    EXPECT_TRUE(std::getline(calls, call) && call == "-f") << call;

    ASSERT_EQ(fSway.Run({fSway.PointerPath(), "move", "2", "0"}), 0);
    EXPECT_TRUE(xtest::WaitFor([&] { return !Alive(saver, "saverhost"); }))
        << "the saver went on after the user came back";
    idle.Signal(SIGTERM);
    EXPECT_TRUE(idle.Wait());
    // Idle again a second later, it may have started the next one.
    std::ifstream again(pidFile);
    if (pid_t next = 0; again >> next && Alive(next, "saverhost"))
        kill(next, SIGTERM);
}

// --- signals and failures ----------------------------------------------------

struct SignalCase {
    const char* name;
    std::vector<std::string> arguments;
    int signal;
};
void PrintTo(const SignalCase& value, std::ostream* out)
{
    *out << value.name;
}

class SignalEnds : public OnSway, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(SignalEnds, EveryMode)
{
    Begin(1, kOneOutput);
    Child host;
    Start(host, GetParam().arguments);
    ASSERT_TRUE(WaitForBlooms("HEADLESS-1")) << host.Stderr();
    host.Signal(GetParam().signal);
    ExpectCleanExit(host);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, SignalEnds,
    ::testing::Values(SignalCase{"window_term", {}, SIGTERM},
                      SignalCase{"fullscreen_int", {"--fullscreen"}, SIGINT},
                      SignalCase{"overlay_hup", {"--overlay"}, SIGHUP}),
    [](const auto& info) { return std::string(info.param.name); });

// A window that is not shown gets no frame callbacks: it must wait, and still
// end on a signal.
TEST_F(OnSway, HiddenWindowStillEndsOnSignal)
{
    Begin(1, kOneOutput);
    Child host;
    Start(host, {});
    ASSERT_TRUE(WaitForBlooms("HEADLESS-1")) << host.Stderr();
    fSway.Sway({"workspace", "2"});
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    ASSERT_TRUE(host.Running()) << host.Stderr();
    host.Signal(SIGTERM);
    ExpectCleanExit(host);
}

TEST_F(OnSway, CompositorGoneMidRunIsOneLineAndStatusOne)
{
    Begin(1, kOneOutput);
    Child host;
    Start(host, {});
    ASSERT_TRUE(WaitForBlooms("HEADLESS-1")) << host.Stderr();
    fSway.Stop(SIGKILL);
    ASSERT_TRUE(host.Wait()) << "the host hung when the compositor went away\n"
                             << host.Where() << host.Stderr();
    EXPECT_EQ(host.ExitStatus(), 1);
    std::string stderrText = host.Stderr();
    EXPECT_EQ(Lines(stderrText), 1) << stderrText;
    EXPECT_NE(stderrText.find("Wayland compositor"), std::string::npos) << stderrText;
}

TEST_F(OnSway, NoSuchMonitorIsRefused)
{
    Begin(1, kOneOutput);
    Child host;
    Start(host, {"--fullscreen", "--monitor", "3"});
    ASSERT_TRUE(host.Wait());
    EXPECT_EQ(host.ExitStatus(), 2);
    EXPECT_NE(host.Stderr().find("bad --monitor 3: the Wayland compositor 'wayland-1' has 1 output"),
              std::string::npos)
        << host.Stderr();
}

// weston offers no layer-shell.
TEST(OnWeston, OverlayNamesTheMissingProtocol)
{
    Compositor weston;
    std::string error;
    ASSERT_TRUE(weston.Start(Compositor::Kind::Weston, 1, "", &error)) << error;
    Child host;
    ASSERT_TRUE(host.Start(wltest::Host(weston, {"--overlay"}), weston.Env(), &error)) << error;
    ASSERT_TRUE(host.Wait());
    EXPECT_EQ(host.ExitStatus(), 2);
    EXPECT_EQ(host.Stderr(),
              "saverhost: the Wayland compositor 'wayland-1' offers no zwlr_layer_shell_v1 "
              "(layer-shell), which --overlay needs\n");
}

// A window's title bar as libdecor draws it on weston: the topmost long run
// of dark pixels below the shell's panel, with light title text in it.
struct TitleBar {
    int left = 0;
    int right = 0;  // inclusive
    int top = 0;
};
bool FindTitleBar(const Pixels& shot, TitleBar* bar)
{
    auto dark = [](unsigned pixel) {
        return ((pixel >> 16) & 0xff) < 0x1c && ((pixel >> 8) & 0xff) < 0x1c && (pixel & 0xff) < 0x1c;
    };
    for (int y = 0; y < shot.height; y++) {
        int run = 0;
        for (int x = 0; x < shot.width; x++) {
            run = dark(shot.At(x, y)) ? run + 1 : 0;
            const bool ends = run > 0 && (x + 1 == shot.width || !dark(shot.At(x + 1, y)));
            if (!ends || run < 200)
                continue;
            long light = 0;
            for (int row = y; row < std::min(y + 20, shot.height); row++) {
                for (int column = x + 1 - run; column <= x; column++)
                    light += (shot.At(column, row) & 0xff) > 0xc0;
            }
            if (light > 30) {
                *bar = TitleBar{x + 1 - run, x, y};
                return true;
            }
        }
    }
    return false;
}

// weston draws no decorations: the window has a title bar of its own, and
// its close button ends the run as a user expects.
TEST(OnWeston, WindowHasATitleBarWhoseCloseButtonQuits)
{
    Compositor weston;
    std::string error;
    ASSERT_TRUE(weston.Start(Compositor::Kind::WestonOnX11, 1, "", &error)) << error;
    Child host;
    ASSERT_TRUE(host.Start(wltest::Host(weston, {"--size", "240x180"}), weston.Env(), &error))
        << error;
    Display* x = weston.X()->Get();
    Pixels shot;
    TitleBar bar;
    ASSERT_TRUE(xtest::WaitFor([&] {
        return xtest::Grab(x, DefaultRootWindow(x), &shot) && FindTitleBar(shot, &bar) &&
               xtest::Count(shot, bar.left, bar.top + 30, bar.right + 1, bar.top + 180).coloured > 0;
    })) << "no title bar over blooms; " << host.Stderr();
    // Placed wholly on the output, the bar spanning the window.
    ASSERT_LT(bar.right, shot.width - 1);
    EXPECT_GE(bar.right - bar.left + 1, 240);
    // The close button sits at the bar's right end.
    const std::string closeX = std::to_string(bar.right - 15);
    const std::string closeY = std::to_string(bar.top + 12);
    ASSERT_TRUE(xtest::WaitFor([&] {
        xtest::Xdotool(*weston.X(), {"mousemove", std::to_string(bar.left + 20), closeY,
                                     "sleep", "0.2", "mousemove", closeX, closeY, "sleep", "0.2",
                                     "click", "1"});
        return host.Wait(1.0);
    })) << "the close button at " << closeX << "," << closeY << " did not end the run";
    EXPECT_EQ(host.ExitStatus(), 0) << host.Stderr();
    EXPECT_EQ(host.Stderr(), "");
}

// Which output a run chooses, and what it says when it cannot start; no
// compositor is running here.
struct StartCase {
    const char* name;
    std::vector<std::string> arguments;
    xtest::Environment environment;
    const char* message;
};
void PrintTo(const StartCase& value, std::ostream* out)
{
    *out << value.name;
}

class CannotStart : public ::testing::TestWithParam<StartCase> {};

TEST_P(CannotStart, OneLineAndStatusTwo)
{
    std::vector<std::string> argv = GetParam().arguments;
    argv.insert(argv.begin(), xtest::HostPath());
    xtest::Environment environment = {{"DISPLAY", std::nullopt},
                                      {"XSCREENSAVER_WINDOW", std::nullopt},
                                      {"WAYLAND_DISPLAY", std::nullopt},
                                      {"XDG_RUNTIME_DIR", "/nonexistent-quorvels"}};
    environment.insert(environment.end(), GetParam().environment.begin(),
                       GetParam().environment.end());
    Child host;
    std::string error;
    ASSERT_TRUE(host.Start(argv, environment, &error)) << error;
    ASSERT_TRUE(host.Wait());
    EXPECT_EQ(host.ExitStatus(), 2);
    EXPECT_EQ(Lines(host.Stderr()), 1) << host.Stderr();
    EXPECT_NE(host.Stderr().find(GetParam().message), std::string::npos) << host.Stderr();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CannotStart,
    ::testing::Values(
        StartCase{"no_compositor", {}, {{"WAYLAND_DISPLAY", "wayland-none"}},
                  "cannot connect to the Wayland compositor 'wayland-none'"},
        StartCase{"overlay_without_wayland", {"--overlay"}, {},
                  "--overlay needs a Wayland session: WAYLAND_DISPLAY is not set"},
        StartCase{"overlay_with_x11", {"--overlay", "--x11"}, {},
                  "option --x11 cannot be combined with --overlay"},
        StartCase{"overlay_with_fullscreen", {"--overlay", "--fullscreen"}, {},
                  "options --overlay and --fullscreen cannot be combined"},
        StartCase{"bad_monitor", {"--fullscreen", "--monitor", "first"}, {},
                  "bad --monitor 'first'"},
        // X11 however Wayland is named: --x11, and the screen saver daemon's modes.
        StartCase{"x11_forced", {"--x11"}, {{"WAYLAND_DISPLAY", "wayland-none"}},
                  "DISPLAY is not set"},
        StartCase{"root_is_x11", {"--root"}, {{"WAYLAND_DISPLAY", "wayland-none"}},
                  "DISPLAY is not set"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
