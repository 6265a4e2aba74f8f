// The saver drawn by the X server, on a private Xvfb: the server's shapes
// against cairo's, whole runs against the cairo path for the same clock and
// frames, pictures that survive being covered, the readout, other depths.
#include <View.h>

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include "host/linux/ElfModule.h"
#include "host/core/RunLoop.h"
#include "host/x11/X11Output.h"
#include "kit/Clock.h"
#include "kit/ViewHost.h"
#include "kit/cairo/CairoTarget.h"
#include "host/x11/XServerTarget.h"
#include "tests/x11/XSupport.h"

#include <X11/Xutil.h>

namespace {

using host::X11Output;
using host::X11OutputConfig;
using xtest::Pixels;

// A clock whose first frame seeds the busiest scene: four blooms of eleven
// petals.
const int64_t kSeed = 1766408157;

// --- colours ----------------------------------------------------------------

TEST(PixelMasks, PackChannelsForEveryTrueColourDepth)
{
    // The name goes into the failure message, as the cases share one loop and one expectation.
    struct Case {
        const char* name;
        host::PixelMasks masks;
        rgb_color color;
        unsigned long pixel;
    };
    // Full channels must fill their masks, and partial ones round: 128/255 of 1023 is 513.5 and a
    // bit more, hence 514. The last case has red in the low byte, so 0x12, 0x34, 0x56 packs to
    // 0x563412; the shifts have to come from the masks and not from a fixed order.
    const Case cases[] = {
        {"24-bit white", {0xff0000, 0xff00, 0xff}, {255, 255, 255, 255}, 0xffffff},
        {"24-bit colour", {0xff0000, 0xff00, 0xff}, {0x12, 0x34, 0x56, 255}, 0x123456},
        {"16-bit white", {0xf800, 0x07e0, 0x1f}, {255, 255, 255, 255}, 0xffff},
        // 200/255 of 31 is 24.3, of 63 is 49.4; rounded to the nearest level.
        {"16-bit colour", {0xf800, 0x07e0, 0x1f}, {200, 200, 0, 255}, 24u << 11 | 49u << 5},
        {"15-bit colour", {0x7c00, 0x03e0, 0x1f}, {0, 128, 255, 255}, 16u << 5 | 31u},
        {"30-bit colour", {0x3ff00000, 0xffc00, 0x3ff}, {255, 0, 128, 255},
         0x3ffu << 20 | 514u},
        {"blue first", {0xff, 0xff00, 0xff0000}, {0x12, 0x34, 0x56, 255}, 0x563412},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.masks.Pixel(c.color), c.pixel) << c.name;
}

// --- shapes: the server's against cairo's ------------------------------------

const int kShapeWidth = 64;
const int kShapeHeight = 48;

// draw is called twice in a test, once on each target, so it must issue the same calls both times
// and keep no state between them. A tolerance of 0 asks for identical pixels; 1.0 leaves the
// verdict to the test's check of how far the pixels reach.
struct Shape {
    const char* name;
    std::function<void(kit::DrawTarget&)> draw;
    double tolerance;  // share of lit pixels allowed to differ (edges)
};
void PrintTo(const Shape& shape, std::ostream* out)
{
    *out << shape.name;
}

// No offset, and a clip of the whole drawable. A BRect includes its right and bottom edges, hence
// the minus one: 0 to 63 is 64 columns.
kit::Placement Everywhere()
{
    return kit::Placement{BPoint(0, 0), BRect(0, 0, kShapeWidth - 1, kShapeHeight - 1)};
}

// A set stipple bit picks the high colour, so with all 64 bits set the low colour does not show.
// Shapes that need both colours overwrite the pattern and the low colour afterwards.
kit::Paint Solid(rgb_color color)
{
    kit::Paint paint;
    paint.high = color;
    paint.low = rgb_color{0, 0, 0, 255};
    std::fill(std::begin(paint.stipple.data), std::end(paint.stipple.data), uint8(0xff));
    return paint;
}

// Neither colour is black, which the comparisons below read as unlit.
const rgb_color kOrange = {250, 140, 20, 255};
const rgb_color kTeal = {20, 190, 170, 255};

const Shape kShapes[] = {
    {"WholeRect",
     [](kit::DrawTarget& t) { t.FillRect(Everywhere(), BRect(3, 4, 20, 15), Solid(kOrange)); },
     0},
    {"FractionalRect",
     [](kit::DrawTarget& t) {
         // Even between whole pixels the tolerance is 0: both targets have to round each edge to
         // the same column or row, or a full strip along the side would differ.
         t.FillRect(Everywhere(), BRect(3.4f, 4.5f, 20.5f, 15.2f), Solid(kOrange));
     },
     0},
    {"OffsetAndClip",
     [](kit::DrawTarget& t) {
         // The rectangle is 41 x 41 pixels and the clip 21 x 29, so the clip sets most of the
         // visible edges. The kite drawn over it has corners beyond the clip and tests the same
         // cut for lines.
         kit::Placement at{BPoint(5, 7), BRect(10, 12, 30, 40)};
         t.FillRect(at, BRect(0, 0, 40, 40), Solid(kTeal));
         BPoint kite[] = {BPoint(20, 0), BPoint(40, 20), BPoint(20, 40), BPoint(0, 20)};
         t.StrokePolygon(at, kite, 4, true, Solid(kOrange));
     },
     0.15},
    {"Stipple",
     [](kit::DrawTarget& t) {
         // Both colours are lit, so each pixel of the rectangle enters the comparison. Rows such
         // as 0xf0 then 0x0f would show a mirrored bit order, and the corner at (1, 2), no
         // multiple of eight, shows whether both targets start the pattern from the same place.
         kit::Paint paint = Solid(kOrange);
         paint.low = kTeal;
         const uint8 rows[8] = {0xaa, 0x55, 0xaa, 0x55, 0xf0, 0x0f, 0x81, 0x42};
         std::copy(rows, rows + 8, paint.stipple.data);
         t.FillRect(Everywhere(), BRect(1, 2, 40, 30), paint);
     },
     0},
    {"WholeKite",
     [](kit::DrawTarget& t) {
         // Corners on whole pixels leave little to rounding, so the tolerance is a quarter of the
         // one for the fractional kite.
         BPoint kite[] = {BPoint(30, 2), BPoint(50, 20), BPoint(30, 44), BPoint(10, 20)};
         t.FillPolygon(Everywhere(), kite, 4, Solid(kOrange));
     },
     0.02},
    {"FractionalKite",
     [](kit::DrawTarget& t) {
         BPoint kite[] = {BPoint(30.3f, 2.7f), BPoint(50.6f, 19.2f), BPoint(29.5f, 44.1f),
                          BPoint(9.8f, 21.4f)};
         t.FillPolygon(Everywhere(), kite, 4, Solid(kOrange));
     },
     0.08},
    {"Dart",
     [](kit::DrawTarget& t) {
         // The third corner is pulled in to y 25 while its neighbours are at 40, which makes the
         // outline concave. A fill that took it for convex would also light the notch below that
         // corner.
         BPoint dart[] = {BPoint(30, 2), BPoint(55, 40), BPoint(30, 25), BPoint(5, 40)};
         t.FillPolygon(Everywhere(), dart, 4, Solid(kTeal));
     },
     0.08},
    {"OutlinedKite",
     [](kit::DrawTarget& t) {
         BPoint kite[] = {BPoint(30.3f, 2.7f), BPoint(50.6f, 19.2f), BPoint(29.5f, 44.1f),
                          BPoint(9.8f, 21.4f)};
         // The black fill counts as unlit, so the share that differs is measured over the outline
         // alone. The order matters: filling after stroking would paint over the inner half of the
         // line.
         t.FillPolygon(Everywhere(), kite, 4, Solid(rgb_color{0, 0, 0, 255}));
         t.StrokePolygon(Everywhere(), kite, 4, true, Solid(kTeal));
     },
     // Corners rounded to whole pixels move about half a thin outline's
     // pixels by one; the check below bounds how far.
     0.6},
    {"OpenLineAndPoint",
     [](kit::DrawTarget& t) {
         BPoint line[] = {BPoint(2, 2), BPoint(60, 10), BPoint(60, 40)};
         // False leaves the path open. An edge back from (60, 40) to (2, 2) would add about 58
         // pixels to the 89 or so of the two segments, which is more than the tolerance if just
         // one target drew it.
         t.StrokePolygon(Everywhere(), line, 3, false, Solid(kOrange));
         BPoint point[] = {BPoint(5, 40)};
         // One point makes no segment; both targets have to accept such a path.
         t.StrokePolygon(Everywhere(), point, 1, false, Solid(kTeal));
     },
     0.25},
    // Smoothed by cairo, thresholded for the server: the colours of the
    // glyphs' edges differ, where they are must not.
    {"Text",
     [](kit::DrawTarget& t) {
         // The point is the start of the baseline, so the glyphs stand above y 30 and have room
         // within the 48 rows.
         BFont font;
         font.SetSize(24);
         t.DrawString(Everywhere(), BPoint(4, 30), "Kit", 3, font, Solid(kOrange));
     },
     1.0},
};

// Lit pixels that differ, as a share of those lit in either picture.
double Differing(const Pixels& a, const Pixels& b, long* lit = nullptr)
{
    // Pixels unlit in both pictures are left out, as a large black background would dilute the
    // share. One lit pixel moved by one place counts twice: ten lit pixels with one moved give 2
    // of 11. Two black pictures give 0, the same as a perfect match, so tests ask for a minimum of
    // lit pixels as well. Pixels are paired by index, which needs pictures of equal width.
    long either = 0, differ = 0;
    for (size_t i = 0; i < a.argb.size() && i < b.argb.size(); i++) {
        if (a.argb[i] == 0 && b.argb[i] == 0)
            continue;
        either++;
        if (a.argb[i] != b.argb[i])
            differ++;
    }
    if (lit != nullptr)
        *lit = either;
    return either > 0 ? double(differ) / double(either) : 0;
}

// Lit pixels of a that differ from b and have no pixel of the same colour
// next to them in b either, as a share of those lit in a: what is more than
// an edge moved by a pixel.
double Unmatched(const Pixels& a, const Pixels& b)
{
    // The result depends on the order of the arguments: something present just in b goes unseen,
    // so the caller measures both ways and takes the larger. The search covers the pixel's own
    // place too, so an equal pixel counts as matched. When nothing is lit in a, the share is 0.
    long lit = 0, unmatched = 0;
    for (int y = 0; y < a.height; y++) {
        for (int x = 0; x < a.width; x++) {
            const unsigned p = a.At(x, y);
            if (p == 0)
                continue;
            lit++;
            bool near = false;
            for (int dy = -1; dy <= 1 && !near; dy++) {
                for (int dx = -1; dx <= 1 && !near; dx++) {
                    int nx = x + dx, ny = y + dy;
                    // The bounds are tested first, so At is not asked for a place outside b when
                    // the pixel lies on the border.
                    near = nx >= 0 && ny >= 0 && nx < b.width && ny < b.height && b.At(nx, ny) == p;
                }
            }
            unmatched += !near;
        }
    }
    return lit > 0 ? double(unmatched) / double(lit) : 0;
}

// GoogleTest builds a new fixture for each parameter, so each shape gets a server of its own and
// no drawing is left over from the shape before.
class Shapes : public ::testing::TestWithParam<Shape> {
protected:
    void SetUp() override
    {
        std::string error;
        // A fatal failure in SetUp makes GoogleTest skip the test body, which therefore can count
        // on a running server.
        ASSERT_TRUE(fX.Start(320, 240, &error)) << error;
    }
    xtest::Xvfb fX;
};

// The shape is drawn by the server and read back, then drawn by cairo into memory. Two checks
// follow: the share of pixels that differ against the shape's tolerance, and the distance of the
// server's pixels from cairo's, which has no tolerance.
TEST_P(Shapes, MatchCairosPixelConvention)
{
    Display* display = fX.Get();
    const Window root = DefaultRootWindow(display);
    Visual* visual = DefaultVisual(display, DefaultScreen(display));
    // A window rather than a pixmap, so that Grab reads it as the tests do.
    XSetWindowAttributes attributes = {};
    // Black, so that pixels the shape does not touch read as unlit.
    attributes.background_pixel = 0;
    Window window = XCreateWindow(display, root, 0, 0, kShapeWidth, kShapeHeight, 0,
                                  CopyFromParent, InputOutput, CopyFromParent, CWBackPixel,
                                  &attributes);
    XMapWindow(display, window);
    XSync(display, False);
    // Mapping takes effect in the server later, and what is drawn into a window that is not yet
    // viewable is lost.
    ASSERT_TRUE(xtest::WaitFor([&] { return xtest::Viewable(display, window); }));

    // The masks come from the window's own visual, so the colours fit whatever bit order this
    // server has.
    host::PixelMasks masks{visual->red_mask, visual->green_mask, visual->blue_mask};
    {
        // The inner block ends the target's life while its window and display still exist, and
        // before the picture is read.
        host::XServerTarget server(display, window, kShapeWidth, kShapeHeight, masks);
        GetParam().draw(server);
        // The target has to report what it touched; an output relies on that to know which part to
        // show.
        kit::DirtyRegion dirty = server.TakeDirty();
        EXPECT_FALSE(dirty.Empty());
    }
    // Xlib buffers requests; this sends them and waits until the server has handled them.
    XSync(display, False);
    Pixels drawn;
    ASSERT_TRUE(xtest::Grab(display, window, &drawn));

    kit::CairoTarget cairo(kShapeWidth, kShapeHeight);
    GetParam().draw(cairo);
    Pixels expected;
    expected.width = kShapeWidth;
    expected.height = kShapeHeight;
    for (int y = 0; y < kShapeHeight; y++) {
        // Rows are found by the stride, which may be more than 64 * 4 bytes. They are appended row
        // by row, the order in which At expects them, and lose their alpha so that they compare
        // with what Grab returns.
        const uint32* row = reinterpret_cast<const uint32*>(cairo.Data() + y * cairo.Stride());
        for (int x = 0; x < kShapeWidth; x++)
            expected.argb.push_back(row[x] & 0xffffffu);
    }

    long lit = 0;
    double share = Differing(drawn, expected, &lit);
    std::printf("%s: %.3f of %ld lit pixels differ\n", GetParam().name, share, lit);
    // A shape that neither target drew would have a share of 0 and pass the tolerance.
    EXPECT_GT(lit, 0);
    EXPECT_LE(share, GetParam().tolerance);
    // Nothing outside the clip, the drawable or the shape's reach.
    long outside = 0;
    // A server pixel is allowed where cairo lit something in the 3 x 3 pixels around it, in
    // whatever colour. For the text, whose tolerance accepts any share, this is the check that
    // holds the glyphs in place.
    for (int y = 0; y < kShapeHeight; y++) {
        for (int x = 0; x < kShapeWidth; x++) {
            bool near = false;
            for (int dy = -1; dy <= 1; dy++) {
                for (int dx = -1; dx <= 1; dx++) {
                    int nx = x + dx, ny = y + dy;
                    near = near || (nx >= 0 && ny >= 0 && nx < kShapeWidth && ny < kShapeHeight &&
                                    expected.At(nx, ny) != 0);
                }
            }
            outside += drawn.At(x, y) != 0 && !near;
        }
    }
    EXPECT_EQ(outside, 0) << "pixels lit more than a pixel away from cairo's";
}

// GoogleTest accepts letters, digits and underscores in these names and wants each one to be
// unique, which limits what a Shape may be called.
INSTANTIATE_TEST_SUITE_P(Server, Shapes, ::testing::ValuesIn(kShapes),
                         [](const auto& info) { return std::string(info.param.name); });

// --- whole runs in process ------------------------------------------------

std::string ModulePath()
{
    // The runs load the add-on from the build tree, so it has to be built before they start.
    return std::string(QUORVELS_BUILD_DIR) + "/add-ons/Quorvels";
}

// A saver run on an output of its own, kept open afterwards.
struct SaverRun {
    // The saver's code lives in the loaded module, so the module must outlive the saver. Members
    // are destroyed in reverse order of declaration, which keeps that true as long as module stays
    // first.
    std::unique_ptr<host::Module> module;
    std::unique_ptr<BScreenSaver> saver;
    std::unique_ptr<X11Output> output;

    // Runs frames frames from the fixed clock; false with a reason.
    ::testing::AssertionResult Start(const X11OutputConfig& config, int frames)
    {
        // Each step needs the one before it: the module makes the saver, and the connection is
        // handed over to the output, which owns it from then on. An early return leaves the later
        // pointers null, and the destructor allows for that.
        std::string error;
        module = host::LoadModuleFile(ModulePath(), &error);
        if (!module)
            return ::testing::AssertionFailure() << error;
        BMessage message;
        saver.reset(module->Instantiate(&message, &error));
        if (!saver)
            return ::testing::AssertionFailure() << error;
        // No display is named here; the Runs fixture has put the private server's name into
        // DISPLAY beforehand.
        std::unique_ptr<host::X11Connection> connection = host::X11Connection::Open(&error);
        if (!connection)
            return ::testing::AssertionFailure() << error;
        output = std::make_unique<X11Output>(std::move(connection), config);
        if (!output->Open(&error))
            return ::testing::AssertionFailure() << error;
        return More(frames);
    }

    ::testing::AssertionResult More(int frames)
    {
        std::string error;
        host::RunSettings settings;
        settings.frames = frames;
        // The same fixed clock for each run makes two runs with equal frame counts show the same
        // scene, which the comparisons between them rest on.
        settings.clock = kit::ClockSetting::Fixed(kSeed);
        int status = host::RunSaver(saver.get(), *output, settings, &error);
        if (status != 0)
            return ::testing::AssertionFailure() << "run failed: " << error;
        // A retrace after the last frame: the server has handled its requests.
        output->Wait();
        return ::testing::AssertionSuccess();
    }

    // The output is closed and released first, then the saver; the module goes last, when the
    // members are destroyed. A reason for a failed close is dropped, since a destructor has no way
    // to return it.
    ~SaverRun()
    {
        std::string ignored;
        if (output)
            output->Close(&ignored);
        output.reset();
        saver.reset();
    }
};

// Each test has its own server of 640 x 480, larger than the 480 x 360 of the outputs. The tests
// look at windows through the fixture's connection while the output draws over a second one, so
// they see what the server really holds.
class Runs : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(fX.Start(640, 480, &error)) << error;
        setenv("DISPLAY", fX.Name().c_str(), 1);
        // The tests choose the window through the config, and an inherited window id must not
        // compete with that.
        unsetenv("XSCREENSAVER_WINDOW");
    }

    Display* D() { return fX.Get(); }

    // For an existing window this sets the kind and the name but not the id; the caller has to
    // fill in config.window before opening the output.
    static X11OutputConfig Config(bool server, bool root = false)
    {
        X11OutputConfig config;
        config.width = 480;
        config.height = 360;
        config.serverDraw = server;
        if (root) {
            config.kind = X11OutputConfig::Kind::Existing;
            config.windowName = "the root window";
        }
        return config;
    }

    // EXPECT and not ASSERT, because ASSERT returns without a value and this function has one to
    // give. A failed grab is still recorded as a failure of the test.
    Pixels Shot(Window window)
    {
        Pixels pixels;
        EXPECT_TRUE(xtest::Grab(D(), window, &pixels));
        return pixels;
    }

    // Covers the window with another, uncovers it, and lets the output see
    // the exposes.
    void CoverAndUncover(SaverRun& run, int x, int y, int width, int height)
    {
        Window cover = XCreateSimpleWindow(D(), DefaultRootWindow(D()), x, y, unsigned(width),
                                           unsigned(height), 0, 0, 0xffffff);
        XMapRaised(D(), cover);
        XSync(D(), False);
        // The cover has to be on the screen before it is destroyed; otherwise nothing would have
        // been hidden and the test would pass without trying anything. A failure here leaves this
        // helper but not the test that called it.
        ASSERT_TRUE(xtest::WaitFor([&] { return xtest::Viewable(D(), cover); }));
        XDestroyWindow(D(), cover);
        XSync(D(), False);
        Settle(run);
    }

    // Lets the output see what the server sent it.
    static void Settle(SaverRun& run)
    {
        // An event may reach the output after the first poll, so several rounds of events and
        // retraces are given to it.
        for (int i = 0; i < 5; i++) {
            run.output->Poll();
            run.output->Wait();
        }
    }

    // Polls the output until the window shows picture; false after the guard.
    bool Shows(SaverRun& run, const Pixels& picture)
    {
        // Settling inside the condition gives the output another chance before each comparison,
        // and 0.0 asks for the very same pixels.
        return xtest::WaitFor([&] {
            Settle(run);
            return Differing(picture, Shot(run.output->WindowId())) == 0.0;
        });
    }

    xtest::Xvfb fX;
};

// Equal clocks and frame counts mean that both ways of drawing get the same scene. It is tried on
// a window of the output's own and on the root, which are expected to use different server paths.
TEST_F(Runs, ServerDrawnPictureDiffersFromCairosOnlyAtEdges)
{
    struct Case {
        const char* name;
        bool root;
    };
    for (const Case& c : {Case{"window", false}, Case{"root", true}}) {
        SCOPED_TRACE(c.name);
        X11OutputConfig server = Config(true, c.root), cairo = Config(false, c.root);
        if (c.root)
            server.window = cairo.window = DefaultRootWindow(D());
        Pixels pictures[2];
        for (int i = 0; i < 2; i++) {
            // The run lives for one turn of the loop, so the first output is closed before the
            // second opens on the same root window.
            SaverRun run;
            ASSERT_TRUE(run.Start(i == 0 ? server : cairo, 120));
            // This pins down the path taken: a silent fall back to cairo would compare cairo with
            // itself and find no difference.
            EXPECT_EQ(run.output->Drawing(), i > 0     ? "cairo"
                                             : c.root ? "server in a pixmap"
                                                      : "server on the window");
            pictures[i] = Shot(run.output->WindowId());
        }
        long lit = 0;
        const double share = Differing(pictures[0], pictures[1], &lit);
        // Outlines are edges through and through: rounding their corners to
        // whole pixels moves many of their pixels by one, but no further.
        const double unmatched = std::max(Unmatched(pictures[0], pictures[1]),
                                          Unmatched(pictures[1], pictures[0]));
        std::printf("%s run, 120 frames: %.4f of %ld lit pixels differ from cairo's; %.4f are "
                    "not an edge moved by a pixel\n",
                    c.name, share, lit, unmatched);
        xtest::Census census = xtest::Count(pictures[0]);
        // More than one in a hundred pixels must be coloured; multiplying keeps the test in whole
        // numbers.
        EXPECT_GT(census.coloured * 100, census.total) << "no blooms";
        EXPECT_GT(lit, 1000);
        // Half is generous because of the outlines. The strict limit is the next one: at most one
        // lit pixel in twenty may lack a neighbour of its own colour in the other picture.
        EXPECT_LT(share, 0.5);
        EXPECT_LT(unmatched, 0.05);
    }
}

TEST_F(Runs, CoveredWindowKeepsItsPicture)
{
    struct Case {
        const char* name;
        bool pixmap;
        const char* drawing;
    };
    for (const Case& c : {Case{"backing store", false, "server on the window"},
                          Case{"pixmap", true, "server in a pixmap"}}) {
        SCOPED_TRACE(c.name);
        X11OutputConfig config = Config(true);
        // This alone separates the two cases: with it the output draws into a pixmap, without it
        // straight on the window.
        config.keepPixmap = c.pixmap;
        SaverRun run;
        ASSERT_TRUE(run.Start(config, 90));
        EXPECT_EQ(run.output->Drawing(), c.drawing);
        Pixels before = Shot(run.output->WindowId());
        // A black window would also come back unchanged, so there must be a picture to lose.
        EXPECT_GT(xtest::Count(before).coloured, 500);
        CoverAndUncover(run, 50, 40, 300, 250);
        EXPECT_TRUE(Shows(run, before));
    }
}

// A window's picture comes back whole within the frame after an expose:
// covered and uncovered, and (a window given, whose owner resizes it and
// whose gravity forgets what it showed) grown, keeping what still fits.
TEST_F(Runs, ExposedWindowIsWholeAgainWithinAFrame)
{
    // Someone else's window without backing store, as a daemon's or a
    // settings preview's is.
    // Mapped after the root's turn, which would show it.
    Window given = XCreateSimpleWindow(D(), DefaultRootWindow(D()), 0, 0, 400, 300, 0, 0, 0);
    struct Case {
        const char* name;
        Window window;  // 0: one of its own
        bool pixmap;
    };
    for (const Case& c : {Case{"root window", DefaultRootWindow(D()), false},
                          Case{"own window", 0, false}, Case{"own window, pixmap", 0, true},
                          Case{"window given", given, false}}) {
        SCOPED_TRACE(c.name);
        // The root's turn comes first in the list and relies on this window still being unmapped;
        // moving the cases around would put it into the root's picture.
        if (c.window == given) {
            XMapWindow(D(), given);
            XSync(D(), False);
            ASSERT_TRUE(xtest::WaitFor([&] { return xtest::Viewable(D(), given); }));
        }
        // A window id of 0 selects an output that makes its own window; any other id is taken as
        // an existing one.
        X11OutputConfig config = Config(true, c.window != 0);
        config.window = c.window;
        config.keepPixmap = c.pixmap;
        SaverRun run;
        ASSERT_TRUE(run.Start(config, 90));
        const Window window = run.output->WindowId();
        Pixels before = Shot(window);
        EXPECT_GT(xtest::Count(before).coloured, 500);

        // This repeats CoverAndUncover without its last step: Settle would allow five rounds,
        // while here the picture has to be back after a single poll and wait.
        Window cover = XCreateSimpleWindow(D(), DefaultRootWindow(D()), 20, 10, 300, 200, 0, 0,
                                           0xffffff);
        XMapRaised(D(), cover);
        XSync(D(), False);
        ASSERT_TRUE(xtest::WaitFor([&] { return xtest::Viewable(D(), cover); }));
        XDestroyWindow(D(), cover);
        XSync(D(), False);
        // One frame's worth: the events, then the retrace.
        run.output->Poll();
        run.output->Wait();
        EXPECT_EQ(Differing(before, Shot(window)), 0.0);
    }

    // Grown by its owner: what the window showed is kept, the rest is black.
    X11OutputConfig config = Config(true, true);
    config.window = given;
    // The loop's run on this window is closed by now, and the window is used again, so closing an
    // output must leave a window that was given to it standing.
    SaverRun run;
    ASSERT_TRUE(run.Start(config, 90));
    Pixels before = Shot(given);
    XResizeWindow(D(), given, 480, 360);
    XSync(D(), False);
    host::OutputEvents events;
    // The event is kept outside the condition, since its size is needed below and a later poll
    // would replace it.
    ASSERT_TRUE(xtest::WaitFor([&] {
        events = run.output->Poll();
        return events.resized;
    }));
    ASSERT_EQ(events.width, 480);
    // RunSaver has returned, so the test takes the loop's steps itself: resize, present what
    // became dirty, wait. No frame is drawn in between, so what shows afterwards must come from
    // the kept picture.
    ASSERT_TRUE(run.output->ResizeCanvas(events.width, events.height));
    std::string error;
    ASSERT_TRUE(run.output->Present(run.output->TakeDirty(), &error)) << error;
    run.output->Wait();
    Pixels after = Shot(given);
    ASSERT_EQ(after.width, 480);
    for (int y = 0; y < after.height; y++) {
        for (int x = 0; x < after.width; x++) {
            // The old picture is 400 x 300 and must not be read beyond that; the strips to the
            // right and below, up to 480 x 360, have to be black.
            const unsigned want = x < 400 && y < 300 ? before.At(x, y) : 0;
            ASSERT_EQ(after.At(x, y), want) << "at " << x << "," << y;
        }
    }
}

// The same 150 frames are run without and with the readout. Outside its box the two pictures must
// be identical; inside, white pixels are counted as text and nothing is compared.
TEST_F(Runs, ReadoutStaysOutOfThePicture)
{
    for (bool pixmap : {false, true}) {
        SCOPED_TRACE(pixmap ? "pixmap" : "window");
        Pixels pictures[2];
        for (int i = 0; i < 2; i++) {
            X11OutputConfig config = Config(true);
            config.keepPixmap = pixmap;
            config.fps = i == 1;
            SaverRun run;
            // Long enough for the readout to change at least once.
            ASSERT_TRUE(run.Start(config, 150));
            pictures[i] = Shot(run.output->WindowId());
        }
        // The readout's box: 84 x 18 pixels, 4 from the corner.
        long text = 0, outside = 0;
        for (int y = 0; y < pictures[1].height; y++) {
            for (int x = 0; x < pictures[1].width; x++) {
                bool box = x >= 4 && x < 88 && y >= 4 && y < 22;
                unsigned p = pictures[1].At(x, y);
                if (box)
                    text += p == 0xffffff;
                else
                    outside += p != pictures[0].At(x, y);
            }
        }
        EXPECT_GT(text, 20) << "no readout";
        EXPECT_EQ(outside, 0) << "the readout changed the picture around it";
    }
}

// --- the host program ------------------------------------------------------

std::string ReadFile(const std::string& path)
{
    // A file that cannot be opened gives an empty string; the size check in the trace test catches
    // that.
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class Host : public ::testing::Test {
protected:
    void Start(xtest::Child& child, const xtest::Xvfb& x, std::vector<std::string> arguments)
    {
        // The program's path goes in front as the first argument. The list is taken by value, so
        // the caller's stays as it was.
        arguments.insert(arguments.begin(), xtest::HostPath());
        std::string error;
        ASSERT_TRUE(child.Start(arguments, xtest::On(x), &error)) << error;
    }
};

// What the saver does must not depend on who draws it: the run with the server drawing and the one
// with --cairo have to leave byte for byte the same trace.
TEST_F(Host, TraceIsTheSameWhoeverDraws)
{
    xtest::Xvfb x;
    std::string error;
    ASSERT_TRUE(x.Start(640, 480, &error)) << error;
    const std::string folder = ::testing::TempDir();
    std::string traces[2];
    for (int i = 0; i < 2; i++) {
        const std::string path = folder + "/server-draw-trace-" + std::to_string(i) + ".jsonl";
        std::vector<std::string> arguments = {"--seed", std::to_string(kSeed), "--frames", "30",
                                              "--trace", path, "--size", "320x240"};
        if (i == 1)
            arguments.push_back("--cairo");
        xtest::Child host;
        Start(host, x, arguments);
        // The program has to end before its file is read, or the trace could be cut short.
        ASSERT_TRUE(host.Wait());
        ASSERT_EQ(host.ExitStatus(), 0) << host.Stderr();
        traces[i] = ReadFile(path);
        std::remove(path.c_str());
    }
    // Two missing or empty traces would be equal as well.
    EXPECT_GT(traces[0].size(), 1000u);
    EXPECT_EQ(traces[0], traces[1]);
}

TEST_F(Host, SixteenBitScreenShowsBlooms)
{
    xtest::Xvfb x;
    std::string error;
    ASSERT_TRUE(x.Start(800, 600, &error, 16)) << error;
    // This confirms that the server took the depth asked for; at 24 bits the test would pass
    // without touching the 16-bit code.
    ASSERT_EQ(DefaultDepth(x.Get(), DefaultScreen(x.Get())), 16);
    for (const char* mode : {"--preview", "--root"}) {
        SCOPED_TRACE(mode);
        xtest::Child host;
        // No frame count is given, so the program runs until it gets the signal below.
        Start(host, x, {mode, "--seed", std::to_string(kSeed)});
        Window window = DefaultRootWindow(x.Get());
        if (std::string(mode) == "--preview") {
            ASSERT_TRUE(xtest::WaitFor([&] {
                window = xtest::FindWindow(x.Get(), "Quorvels");
                // A program that has already ended stops the wait at once; the check for blooms
                // then reports it, together with what it wrote to stderr.
                return xtest::Viewable(x.Get(), window) || !host.Running();
            })) << host.Stderr();
        }
        xtest::Census census;
        EXPECT_TRUE(xtest::WaitForBlooms(x.Get(), window, &census))
            << census.coloured << " coloured of " << census.total << "; " << host.Stderr();
        host.Signal(SIGTERM);
        ASSERT_TRUE(host.Wait());
        // A status of 0 means the program handled SIGTERM and left in order, as the signal's
        // default action would have killed it.
        EXPECT_EQ(host.ExitStatus(), 0) << host.Stderr();
    }
}

}  // namespace
