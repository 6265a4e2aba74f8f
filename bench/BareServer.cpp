// The floor for the X server drawing the saver: the saver's polygons for a
// fixed clock, worked out before the run, then sent as core requests straight
// onto a window of its own (filled kites with the Convex hint, zero-width
// outlines), paced by the vertical blank through Present. No kit, no module
// and no run loop while it runs; what it costs is the least any host pays.
//
//   bare_server --size WxH --seed T --frames N --report FILE
//
// Ends after N frames or on SIGTERM, writing the same figures saverhost
// writes for QUORVELS_BENCH_REPORT.
#include <View.h>

#include <signal.h>
#include <time.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kit/DrawTarget.h"
#include "kit/ViewHost.h"
#include "saver/Quorvel.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xpresent.h>

namespace {

time_t sClock = 0;
volatile sig_atomic_t sStop = 0;

void OnStop(int)
{
    sStop = 1;
}

long long Now(clockid_t clock)
{
    timespec now;
    clock_gettime(clock, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

struct Shape {
    bool outline;
    unsigned long pixel;
    int count;
    XPoint points[5];  // an outline repeats its first point
};
using Frame = std::vector<Shape>;

short Whole(float value)
{
    return short(std::floor(double(value) + 0.5));
}

// Keeps what the saver draws, as requests ready to send.
class Recorder final : public kit::DrawTarget {
public:
    std::vector<Frame> frames;

    void FillRect(const kit::Placement&, const BRect&, const kit::Paint&) override
    {
        frames.back().push_back(Shape{false, 0, -1, {}});
    }
    void FillPolygon(const kit::Placement&, const BPoint* points, int32 count,
                     const kit::Paint& paint) override
    {
        Keep(false, points, count, paint);
    }
    void StrokePolygon(const kit::Placement&, const BPoint* points, int32 count, bool,
                       const kit::Paint& paint) override
    {
        Keep(true, points, count, paint);
    }
    void DrawString(const kit::Placement&, BPoint, const char*, int32, const BFont&,
                    const kit::Paint&) override
    {
    }

private:
    void Keep(bool outline, const BPoint* points, int32 count, const kit::Paint& paint)
    {
        if (count != 4)
            return;
        rgb_color c = paint.high;
        Shape shape{outline, (unsigned long)(c.red) << 16 | c.green << 8 | c.blue,
                    outline ? 5 : 4, {}};
        for (int i = 0; i < 4; i++)
            shape.points[i] = XPoint{Whole(points[i].x), Whole(points[i].y)};
        shape.points[4] = shape.points[0];
        frames.back().push_back(shape);
    }
};

}  // namespace

// The module's clock, fixed for the whole run.
extern "C" time_t time(time_t* out)
{
    if (out != nullptr)
        *out = sClock;
    return sClock;
}

int main(int argc, char** argv)
{
    int width = 1920, height = 1080;
    long frames = 1200;
    std::string report;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string name = argv[i];
        if (name == "--size")
            std::sscanf(argv[i + 1], "%dx%d", &width, &height);
        else if (name == "--seed")
            sClock = time_t(std::atoll(argv[i + 1]));
        else if (name == "--frames")
            frames = std::atol(argv[i + 1]);
        else if (name == "--report")
            report = argv[i + 1];
    }
    if (width <= 0 || height <= 0 || frames <= 0 || report.empty()) {
        std::fprintf(stderr, "usage: bare_server --size WxH --seed T --frames N --report FILE\n");
        return 2;
    }

    Recorder recorder;
    {
        BView* view = kit::MakeTopView(width, height, "bare", &recorder);
        Quorvel saver(nullptr, 0);
        for (long frame = 0; frame < frames; frame++) {
            recorder.frames.emplace_back();
            saver.Draw(view, int32(frame));
        }
        delete view;
    }

    Display* display = XOpenDisplay(nullptr);
    int opcode, event, error;
    if (display == nullptr || !XQueryExtension(display, "Present", &opcode, &event, &error)) {
        std::fprintf(stderr, "bare_server: no display with Present\n");
        return 1;
    }
    signal(SIGTERM, OnStop);
    Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0,
                                        unsigned(width), unsigned(height), 0, 0, 0);
    XSelectInput(display, window, StructureNotifyMask);
    XMapWindow(display, window);
    for (XEvent e; XNextEvent(display, &e), e.type != MapNotify;) {
    }
    XPresentSelectInput(display, window, PresentCompleteNotifyMask);
    GC gc = XCreateGC(display, window, 0, nullptr);

    std::vector<int> perSecond;
    long long firstShown = 0, firstMonotonic = 0;
    long shown = 0;
    for (long frame = 0; frame < frames && !sStop; frame++) {
        XPresentNotifyMSC(display, window, uint32_t(frame + 1), 0, 1, 0);
        XFlush(display);
        for (bool done = false; !done && !sStop;) {
            XEvent e;
            XNextEvent(display, &e);
            if (e.type == GenericEvent && e.xcookie.extension == opcode &&
                XGetEventData(display, &e.xcookie)) {
                done = e.xcookie.evtype == PresentCompleteNotify;
                XFreeEventData(display, &e.xcookie);
            }
        }
        unsigned long pixel = ~0UL;
        for (Shape& shape : recorder.frames[size_t(frame)]) {
            if (pixel != shape.pixel) {
                XSetForeground(display, gc, shape.pixel);
                pixel = shape.pixel;
            }
            if (shape.count < 0)
                XFillRectangle(display, window, gc, 0, 0, unsigned(width), unsigned(height));
            else if (shape.outline)
                XDrawLines(display, window, gc, shape.points, shape.count, CoordModeOrigin);
            else
                XFillPolygon(display, window, gc, shape.points, shape.count, Convex,
                             CoordModeOrigin);
        }
        XFlush(display);
        long long now = Now(CLOCK_MONOTONIC);
        if (shown++ == 0) {
            XSync(display, False);
            firstShown = Now(CLOCK_REALTIME);
            firstMonotonic = now;
        }
        size_t second = size_t((now - firstMonotonic) / 1000000000LL);
        if (second >= perSecond.size())
            perSecond.resize(second + 1, 0);
        perSecond[second]++;
    }

    std::FILE* out = std::fopen(report.c_str(), "w");
    if (out == nullptr)
        return 1;
    std::fprintf(out, "frames %ld\nfirst_frame_realtime_ns %lld\nseconds %.3f\n", shown,
                 firstShown, (Now(CLOCK_MONOTONIC) - firstMonotonic) / 1e9);
    std::fprintf(out, "pushed_pixels 0\npacing present\ntransfer none\ndrawing bare\nper_second");
    for (int count : perSecond)
        std::fprintf(out, " %d", count);
    std::fprintf(out, "\n");
    std::fclose(out);
    XCloseDisplay(display);
    return 0;
}
