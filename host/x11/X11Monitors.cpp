/*
 * Lists the monitors and answers questions of geometry about them. Monitors asks the server;
 * MonitorOf and Edges work on the list it returned and answer with indexes into it, so list and
 * indexes must be used together.
 */
#include "host/x11/X11Monitors.h"

#include <algorithm>

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

namespace host {

namespace {

// The shared area, 0 for rectangles that merely touch. A monitor spanning x 0 to 1920 and a window
// 400 wide at 1800 share a strip 120 wide.
long long Overlap(const ScreenRect& a, const ScreenRect& b)
{
    const long long w = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
    const long long h = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
    return w > 0 && h > 0 ? w * h : 0;
}

}  // namespace

std::vector<ScreenRect> Monitors(Display* display)
{
    std::vector<ScreenRect> monitors;
    int event, error, major = 0, minor = 0;
    // XRRGetMonitors needs RandR 1.5.
    if (XRRQueryExtension(display, &event, &error) &&
        XRRQueryVersion(display, &major, &minor) && (major > 1 || minor >= 5)) {
        int count = 0;
        XRRMonitorInfo* info = XRRGetMonitors(display, DefaultRootWindow(display), True, &count);
        for (int i = 0; i < count; i++)
            monitors.push_back(ScreenRect{info[i].x, info[i].y, info[i].width, info[i].height});
        if (info != nullptr)
            XRRFreeMonitors(info);
    }
    // The list is never empty, so callers may index monitor 0.
    if (monitors.empty()) {
        const int screen = DefaultScreen(display);
        monitors.push_back(
            ScreenRect{0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)});
    }
    return monitors;
}

int MonitorOf(const std::vector<ScreenRect>& monitors, const ScreenRect& window,
              const ScreenRect& screen)
{
    if (window.x <= screen.x && window.y <= screen.y &&
        window.x + window.width >= screen.x + screen.width &&
        window.y + window.height >= screen.y + screen.height)
        return 0;
    int best = 0;
    long long most = 0;
    for (size_t i = 0; i < monitors.size(); i++) {
        const long long area = Overlap(monitors[i], window);
        // On equal areas the earlier monitor wins.
        if (area > most) {
            most = area;
            best = int(i);
        }
    }
    return best;
}

void Edges(const std::vector<ScreenRect>& monitors, long edges[4])
{
    edges[0] = edges[1] = edges[2] = edges[3] = 0;
    for (size_t i = 0; i < monitors.size(); i++) {
        const ScreenRect& m = monitors[i];
        const ScreenRect& top = monitors[size_t(edges[0])];
        const ScreenRect& bottom = monitors[size_t(edges[1])];
        const ScreenRect& left = monitors[size_t(edges[2])];
        const ScreenRect& right = monitors[size_t(edges[3])];
        // Strict comparisons keep the lower index on ties: two 1920x1080 monitors side by side
        // give 0, 0, 0, 1.
        if (m.y < top.y)
            edges[0] = long(i);
        if (m.y + m.height > bottom.y + bottom.height)
            edges[1] = long(i);
        if (m.x < left.x)
            edges[2] = long(i);
        if (m.x + m.width > right.x + right.width)
            edges[3] = long(i);
    }
}

}  // namespace host
