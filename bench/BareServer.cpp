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

#include "bench/Polygons.h"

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

short Whole(float value)
{
    return short(std::floor(double(value) + 0.5));
}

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

    // As requests: corners on whole pixels, colours as 24-bit pixel values.
    const bench::Frames polygons = bench::RecordFrames(width, height, int(frames));
    std::vector<std::vector<XPoint>> points(polygons.size());
    for (size_t frame = 0; frame < polygons.size(); frame++) {
        for (const bench::Polygon& p : polygons[frame]) {
            for (int i = 0; i < 5; i++)
                points[frame].push_back(XPoint{Whole(p.points[i % 4].x), Whole(p.points[i % 4].y)});
        }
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
    for (long frame = 0; frame < long(polygons.size()) && !sStop; frame++) {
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
        if (frame == 0)
            XFillRectangle(display, window, gc, 0, 0, unsigned(width), unsigned(height));
        unsigned long pixel = 0;
        const std::vector<bench::Polygon>& shapes = polygons[size_t(frame)];
        for (size_t i = 0; i < shapes.size(); i++) {
            const rgb_color c = shapes[i].color;
            const unsigned long want = (unsigned long)(c.red) << 16 | c.green << 8 | c.blue;
            if (pixel != want) {
                XSetForeground(display, gc, want);
                pixel = want;
            }
            XPoint* corners = &points[size_t(frame)][i * 5];
            if (shapes[i].stroke)
                XDrawLines(display, window, gc, corners, 5, CoordModeOrigin);
            else
                XFillPolygon(display, window, gc, corners, 4, Convex, CoordModeOrigin);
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
