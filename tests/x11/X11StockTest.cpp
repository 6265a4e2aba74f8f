// The options every stock hack takes, on a private Xvfb: what each one
// changes in the window, and the one line it gets where it cannot apply.
// -pair runs two savers in one process; each must draw exactly what a run
// of its own draws.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include <X11/Xutil.h>

#include "tests/x11/XSupport.h"

namespace {

using xtest::Child;
using xtest::Pixels;

// Counts newline characters, so text after the last newline is not a line: "a\nb" gives 1.
int Lines(const std::string& text)
{
    return int(std::count(text.begin(), text.end(), '\n'));
}

// A file that cannot be opened reads as an empty string, with no error. A test that compares two
// files must therefore check that one has content, or two missing files would be equal.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each test gets an X server and a scratch folder of its own, so windows and files of one test
// cannot be found by another. The hosts are locals of the test bodies, so they are gone before
// TearDown removes the folder and before fX ends the server.
class Stock : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without a
        // display.
        ASSERT_TRUE(fX.Start(1280, 720, &error)) << error;
        std::string pattern = (std::filesystem::temp_directory_path() / "quorvels-stock-XXXXXX");
        // mkdtemp writes the final name into the pattern's own bytes, so the pattern names a real
        // folder only after this call.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        fFolder = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(fFolder); }

    Display* D() { return fX.Get(); }

    // Puts the host's path in front as argv[0] and points the host at this test's server. The
    // ASSERT returns from this helper only: the caller goes on, and Wait then returns at once
    // because no process is running.
    void Start(Child& host, std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), xtest::HostPath());
        std::string error;
        ASSERT_TRUE(host.Start(arguments, xtest::On(fX), &error)) << error;
    }

    // Runs to the end; its exit status.
    int Run(std::vector<std::string> arguments, Child& host)
    {
        Start(host, std::move(arguments));
        // An EXPECT, since an ASSERT cannot be used in a function that returns a value. If the
        // wait runs out, ExitStatus gives -1, which none of the tests here expects.
        EXPECT_TRUE(host.Wait()) << "the host did not end";
        return host.ExitStatus();
    }

    // The host's own top-level window, once it is shown.
    Window WaitForWindow(const std::string& title) { return xtest::WaitForWindow(D(), title); }

    // For hosts that run without a frame limit. SIGTERM has to lead to an orderly exit with 0; a
    // host killed by the signal itself would give -1 from ExitStatus and fail here.
    void Stop(Child& host)
    {
        host.Signal(SIGTERM);
        ASSERT_TRUE(host.Wait()) << "the host did not end";
        EXPECT_EQ(host.ExitStatus(), 0) << host.Stderr();
    }

    // The id of a visual of the given class on the screen; 0 when none.
    VisualID VisualOf(int visualClass)
    {
        // Only the field named by VisualClassMask is compared; the zeros in the others are not
        // part of the search.
        XVisualInfo wanted = {};
        wanted.c_class = visualClass;
        int count = 0;
        XVisualInfo* found = XGetVisualInfo(D(), VisualClassMask, &wanted, &count);
        // The id is copied out here because the array is freed before the return.
        VisualID id = count > 0 ? found[0].visualid : 0;
        if (found != nullptr)
            XFree(found);
        return id;
    }

    xtest::Xvfb fX;
    std::string fFolder;
};

// --- honoured ----------------------------------------------------------------

struct Honoured {
    // Becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores and must be unique in its table.
    const char* name;
    std::vector<std::string> arguments;  // "{direct}": a direct-colour visual's id
    // What the window must show or have; the grab is of a frame or more.
    std::function<bool(Display*, Window, const Pixels&, std::string* why)> check;
};
// GoogleTest finds this by the type of its argument and prints the name in failure messages, where
// it would otherwise dump the bytes of the struct.
void PrintTo(const Honoured& value, std::ostream* out)
{
    *out << value.name;
}

// Every pixel one of the two colours, and enough of the first to be blooms.
auto TwoColours(unsigned drawn, unsigned ground)
{
    // The colours are captured by copy because the check outlives this call. They are compared as
    // 0xRRGGBB with nothing in the top byte, the form Grab delivers. A single blended pixel on an
    // edge counts as another colour and fails the check.
    return [=](Display*, Window, const Pixels& pixels, std::string* why) {
        long ink = 0, other = 0;
        for (unsigned p : pixels.argb) {
            ink += p == drawn;
            other += p != drawn && p != ground;
        }
        *why = std::to_string(ink) + " drawn, " + std::to_string(other) + " of other colours";
        // A window showing only the ground has no ink and fails, so the caller's polling goes on
        // until something has been drawn.
        return ink > 500 && other == 0;
    };
}

// Notes the class found even when it is the wanted one, so a failed wait can say what the window
// had instead. If the window cannot be queried, the text is left as it was.
bool VisualClass(Display* display, Window window, int wanted, std::string* why)
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes))
        return false;
    *why = "visual class " + std::to_string(attributes.visual->c_class);
    return attributes.visual->c_class == wanted;
}

// Needs both an amount and a variety of colour: a window filled with one bright colour has plenty
// of coloured pixels but only 1 distinct value, and fails.
bool Blooms(const Pixels& pixels, std::string* why)
{
    xtest::Census census = xtest::Count(pixels);
    *why = std::to_string(census.coloured) + " coloured, " + std::to_string(census.distinct) +
           " distinct";
    return census.coloured > 200 && census.distinct > 20;
}

class Honours : public Stock, public ::testing::WithParamInterface<Honoured> {};

// The host gets no frame limit, so it is still drawing while the window is polled, and Stop has to
// end it.
TEST_P(Honours, OptionInAWindowOfItsOwn)
{
    // A copy, because the parameter is const and the placeholder below is replaced in place.
    std::vector<std::string> arguments = GetParam().arguments;
    for (std::string& argument : arguments) {
        // Visual ids are handed out by the running server, so the table can only hold a
        // placeholder and the id is looked up here.
        if (argument == "{direct}") {
            VisualID direct = VisualOf(DirectColor);
            ASSERT_NE(direct, 0u) << "this Xvfb offers no direct-colour visual";
            argument = xtest::Hex(direct);
        }
    }
    Child host;
    Start(host, arguments);
    Window window = WaitForWindow("Quorvels");
    ASSERT_NE(window, 0u) << host.Stderr();
    std::string why;
    // The window can be viewable before its first frame is drawn, so grab and check are repeated
    // until one grab passes or the time runs out. The text printed then comes from the last check
    // that set it.
    EXPECT_TRUE(xtest::WaitFor([&] {
        Pixels pixels;
        return xtest::Grab(D(), window, &pixels) && GetParam().check(D(), window, pixels, &why);
    })) << why;
    Stop(host);
    // Read after the host has ended, so nothing can follow. An empty text means the option was
    // taken without a note.
    EXPECT_EQ(host.Stderr(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Options, Honours,
    ::testing::Values(
        Honoured{"Sync", {"-sync"},
                 [](Display*, Window, const Pixels& p, std::string* why) {
                     return Blooms(p, why);
                 }},
        Honoured{"Name", {"-name", "saver-test"},
                 [](Display* display, Window window, const Pixels&, std::string* why) {
                     // Xlib allocates the two strings separately, and the caller must free each.
                     // They are joined into a string of our own first, so the comparison does not
                     // depend on them.
                     XClassHint hint = {};
                     if (!XGetClassHint(display, window, &hint))
                         return false;
                     *why = std::string(hint.res_name) + "/" + hint.res_class;
                     bool ok = *why == "saver-test/Quorvels";
                     XFree(hint.res_name);
                     XFree(hint.res_class);
                     return ok;
                 }},
        Honoured{"VisualByClass", {"-visual", "directcolor"},
                 [](Display* display, Window window, const Pixels& p, std::string* why) {
                     // The class is checked first, and Blooms runs only if it matches, so the
                     // message tells which of the two failed. For a direct-colour window, Grab
                     // looks its pixels up in the window's colormap.
                     return VisualClass(display, window, DirectColor, why) && Blooms(p, why);
                 }},
        Honoured{"VisualById", {"-visual", "{direct}", "--cairo"},
                 [](Display* display, Window window, const Pixels& p, std::string* why) {
                     return VisualClass(display, window, DirectColor, why) && Blooms(p, why);
                 }},
        Honoured{"VisualDefault", {"-visual", "default"},
                 [](Display* display, Window window, const Pixels& p, std::string* why) {
                     XWindowAttributes attributes;
                     XGetWindowAttributes(display, window, &attributes);
                     *why = "not the screen's visual";
                     // Xlib keeps one Visual structure per visual on a connection, so comparing
                     // the pointers compares the visuals. Both pointers must come from the same
                     // display.
                     return attributes.visual == DefaultVisual(display, 0) && Blooms(p, why);
                 }},
        Honoured{"MonoIsWhiteOnBlack", {"-mono"}, TwoColours(0xffffff, 0x000000)},
        Honoured{"MonoTakesForegroundAndBackground",
                 {"-mono", "-fg", "red", "-bg", "#000080"}, TwoColours(0xff0000, 0x000080)},
        Honoured{"MonoOnTheCairoPath", {"-mono", "--cairo", "-foreground", "rgb:00/ff/00"},
                 TwoColours(0x00ff00, 0x000000)}),
    [](const auto& info) { return std::string(info.param.name); });

// --- noted and ignored -------------------------------------------------------

struct Ignored {
    const char* name;
    std::vector<std::string> arguments;
    // Each entry need only be the start of a line after "saverhost: ", so a long message may be
    // cut short here.
    std::vector<std::string> notes;  // in order, one line each
};
void PrintTo(const Ignored& value, std::ostream* out)
{
    *out << value.name;
}

class Notes : public Stock, public ::testing::WithParamInterface<Ignored> {};

// An option that cannot apply must not stop the host: it still draws its 20 frames and exits with
// 0.
TEST_P(Notes, OneLineEachAndTheRunGoesOn)
{
    std::vector<std::string> arguments = GetParam().arguments;
    arguments.insert(arguments.end(), {"--frames", "20"});
    Child host;
    EXPECT_EQ(Run(arguments, host), 0) << host.Stderr();
    const std::string text = host.Stderr();
    // The search below finds the expected notes but would miss extra ones; the line count catches
    // those.
    EXPECT_EQ(Lines(text), int(GetParam().notes.size())) << text;
    size_t at = 0;
    for (const std::string& note : GetParam().notes) {
        // Searching from the previous match enforces the order: a note that was printed earlier
        // than its place in the table is not found.
        size_t found = text.find("saverhost: " + note, at);
        EXPECT_NE(found, std::string::npos) << "no '" << note << "' in:\n" << text;
        // After a miss the position stays at the last match, so the notes that follow are still
        // looked for and reported on their own.
        at = found == std::string::npos ? at : found;
    }
}

// The notes stand in the order the host prints them, which need not be that of the arguments: in
// LongValues -xrm is given last and noted first. That case also pins the cut at 80 bytes. The -xrm
// value of 80 is quoted whole; the -bg value of 81 shows 80 and its size; the -fg value is 1 +
// 120000 = 120001 bytes, of which the escape byte and 79 letters remain.
INSTANTIATE_TEST_SUITE_P(
    Options, Notes,
    ::testing::Values(
        Ignored{"EmptyValue", {"-fg", "", "-mono", "-visual="},
                {"ignoring -fg '': expected a value", "ignoring -visual '': expected a value"}},
        Ignored{"Resources", {"-xrm", "*delay: 10", "-xrm", "*mono: true"},
                {"ignoring -xrm '*delay: 10': this hack reads no X resources",
                 "ignoring -xrm '*mono: true': this hack reads no X resources"}},
        Ignored{"ColoursWithoutMono", {"-fg", "red", "-bg", "blue"},
                {"ignoring -fg 'red': it is the colour of -mono",
                 "ignoring -bg 'blue': it is the ground of -mono"}},
        Ignored{"ColourUnknown", {"-mono", "-fg", "nosuchcolour"},
                {"ignoring -fg 'nosuchcolour': not a colour the X server knows; using the "
                 "default"}},
        Ignored{"VisualUnreadable", {"-visual", "Bogus"},
                {"ignoring -visual 'Bogus': expected a visual id, a class such as TrueColor, or "
                 "default; using the default"}},
        Ignored{"VisualMissing", {"-visual", "PseudoColor"},
                {"ignoring -visual 'PseudoColor': screen 0 has no PseudoColor visual; using "
                 "the default"}},
        Ignored{"VisualIdMissing", {"-visual", "0x7fffffff"},
                {"ignoring -visual '0x7fffffff': screen 0 has no visual 0x7fffffff"}},
        Ignored{"OnTheRootWindow", {"--root", "-name", "x", "-visual", "TrueColor", "-pair"},
                {"ignoring -name 'x': it names a window of the host's own",
                 "ignoring -visual 'TrueColor': a window given keeps its own visual",
                 "ignoring -pair: it needs windows of the host's own"}},
        Ignored{"PairFullscreen", {"--fullscreen", "-pair"},
                {"ignoring -pair: it needs windows of the host's own"}},
        Ignored{"PairHeadless", {"--headless", "-pair"},
                {"ignoring -pair: it needs windows of the host's own (not --fullscreen, --root, "
                 "--window-id, --headless or --config)"}},
        // A long value is shortened as a long display name is, and escaped.
        Ignored{"LongValues",
                {"-mono", "-fg", "\x1b" + std::string(120000, 'r'), "-bg", std::string(81, 'b'),
                 "-visual", std::string(200, 'v'), "-xrm", std::string(80, 'x')},
                {"ignoring -xrm '" + std::string(80, 'x') + "': this hack reads no X resources",
                 "ignoring -visual '" + std::string(80, 'v') + "... (200 bytes)': expected a "
                 "visual id",
                 "ignoring -fg '\\x1b" + std::string(79, 'r') + "... (120001 bytes)': not a "
                 "colour the X server knows",
                 "ignoring -bg '" + std::string(80, 'b') + "... (81 bytes)': not a colour"}},
        Ignored{"Headless", {"--headless", "-sync", "-name", "x"},
                {"ignoring -sync: this run has no X display",
                 "ignoring -name 'x': this run has no X display"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Unlike the options above, this pair of options is refused: status 2, one line of explanation,
// and no clip left behind.
TEST_F(Stock, PairCannotBeRecorded)
{
    Child host;
    EXPECT_EQ(Run({"-pair", "--record", fFolder + "/pair.mp4"}, host), 2);
    EXPECT_EQ(host.Stderr(),
              "saverhost: option --record cannot be combined with -pair: a clip follows one "
              "view\n");
    EXPECT_FALSE(std::filesystem::exists(fFolder + "/pair.mp4"));
}

// --- -pair -----------------------------------------------------------------

struct Rect {
    // Position of the window's inside on the root window, and its size without a border.
    int x = 0, y = 0, width = 0, height = 0;
};

// Each saver writes a trace of its own, named after the file given: a
// folder is refused, its name escaped.
TEST_F(Stock, PairRefusesATraceFolderByItsEscapedName)
{
    // The folder's name holds a real escape byte, which a terminal would obey if it were printed
    // raw. The expected message has the four characters \x1b in its place.
    const std::string folder = fFolder + "/t\x1b[31m";
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    Child host;
    EXPECT_EQ(Run({"-pair", "--trace", folder, "--frames", "2"}, host), 2);
    EXPECT_EQ(host.Stderr(),
              "saverhost: option --trace: each output's saver writes a file of its own, named "
              "after its output; '" + fFolder + "/t\\x1b[31m' is not a file\n");
}

TEST_F(Stock, PairShowsTwoSaversSideBySideAndClosesTogether)
{
    Child host;
    Start(host, {"-pair"});
    // Titles are compared whole, so "Quorvels" does not also match "Quorvels 2".
    Window windows[2] = {WaitForWindow("Quorvels"), WaitForWindow("Quorvels 2")};
    ASSERT_NE(windows[0], 0u) << host.Stderr();
    ASSERT_NE(windows[1], 0u) << host.Stderr();
    Rect where[2];
    for (int k = 0; k < 2; k++) {
        XWindowAttributes attributes;
        Window child;
        ASSERT_TRUE(XGetWindowAttributes(D(), windows[k], &attributes));
        // The window's inner corner is translated to root coordinates, so that positions of both
        // windows can be compared directly.
        XTranslateCoordinates(D(), windows[k], DefaultRootWindow(D()), 0, 0, &where[k].x,
                              &where[k].y, &child);
        where[k].width = attributes.width;
        where[k].height = attributes.height;
        EXPECT_TRUE(xtest::WaitForBlooms(D(), windows[k])) << "window " << k;
    }
    // Two 800x600 windows do not fit on 1280x720: both shrink, and both
    // are on the screen, left and right, level.
    EXPECT_EQ(where[0].width, where[1].width);
    EXPECT_EQ(where[0].height, where[1].height);
    EXPECT_EQ(where[0].y, where[1].y);
    EXPECT_GE(where[0].x, 0);
    // Strictly less: the windows may neither overlap nor touch.
    EXPECT_LT(where[0].x + where[0].width, where[1].x);
    EXPECT_LE(where[1].x + where[1].width, 1280);
    // With the checks above, twice the width is below 1280, so each window is between 501 and 639
    // pixels wide.
    EXPECT_GT(where[0].width, 500);

    // Closing either window ends both savers.
    XEvent event = {};
    // The message a window manager sends when a user closes a window. No window manager runs on
    // this server, so the test sends it itself.
    event.xclient.type = ClientMessage;
    event.xclient.window = windows[1];
    event.xclient.message_type = XInternAtom(D(), "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(D(), "WM_DELETE_WINDOW", False));
    XSendEvent(D(), windows[1], False, NoEventMask, &event);
    // Wait makes no X calls, so without this the event could stay in Xlib's output buffer and the
    // host would never see it.
    XSync(D(), False);
    ASSERT_TRUE(host.Wait());
    EXPECT_EQ(host.ExitStatus(), 0) << host.Stderr();
    EXPECT_EQ(host.Stderr(), "");
    // The message went to the second window only; the first must be gone as well.
    EXPECT_EQ(xtest::FindWindow(D(), "Quorvels"), 0u);
}

// Nothing the kit keeps is shared between the two: each saver's calls,
// clock and random numbers included, are those of a run of its own, the
// second's clock a second ahead so that the two pictures differ. Each
// writes a trace of its own, named for its window.
TEST_F(Stock, PairedSaversEachDrawWhatARunOfTheirOwnDraws)
{
    // Size and frame count must be the same in all three runs, or the traces could not be
    // compared.
    const std::vector<std::string> common = {"--size", "320x240", "--frames", "90"};
    auto run = [&](std::vector<std::string> arguments, const std::string& trace) {
        arguments.insert(arguments.end(), common.begin(), common.end());
        arguments.insert(arguments.end(), {"--trace", trace});
        Child host;
        EXPECT_EQ(Run(arguments, host), 0) << host.Stderr();
        EXPECT_EQ(host.Stderr(), "");
    };
    // The pair gets one seed, 7. Its left saver is held against a lone run with seed 7, its right
    // one against a lone run with seed 8.
    run({"-pair", "--seed", "7"}, fFolder + "/pair.jsonl");
    run({"--headless", "--seed", "7"}, fFolder + "/7.jsonl");
    run({"--headless", "--seed", "8"}, fFolder + "/8.jsonl");

    const std::string first = ReadFile(fFolder + "/7.jsonl");
    const std::string second = ReadFile(fFolder + "/8.jsonl");
    // Keeps the comparisons below from passing on missing or nearly empty traces.
    ASSERT_GT(Lines(first), 1000);
    // In a pair the given name is only a pattern: pair.jsonl becomes pair.left.jsonl and
    // pair.right.jsonl, and the plain name is not written.
    EXPECT_FALSE(std::filesystem::exists(fFolder + "/pair.jsonl"));
    // A plain comparison inside EXPECT_TRUE, so a failure does not print two traces of more than a
    // thousand lines.
    EXPECT_TRUE(ReadFile(fFolder + "/pair.left.jsonl") == first)
        << "the left saver drew other than alone";
    EXPECT_TRUE(ReadFile(fFolder + "/pair.right.jsonl") == second)
        << "the right saver drew other than alone";
    // If both lone runs were alike, the checks above could not tell the left saver from the right.
    EXPECT_NE(first, second);
}

}  // namespace
