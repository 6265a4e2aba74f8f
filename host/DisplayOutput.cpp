#include "host/DisplayOutput.h"

#include <cstdio>
#include <cstdlib>

#include "host/wayland/WaylandOutput.h"
#include "host/x11/X11Output.h"
#include "tools/Values.h"

namespace host {

namespace {

std::string WindowName(unsigned long id)
{
    char text[48];
    std::snprintf(text, sizeof text, "window 0x%lx", id);
    return text;
}

}  // namespace

void ApplyOptions(const Options& options, WindowConfig* config)
{
    config->antialias = options.antialias;
    config->fps = options.fps;
    config->rate = options.rate;
    // Benchmark hooks: whole-frame presents for comparison, and figures.
    config->fullFrames = EnvironmentFlag("QUORVELS_FULL_FRAMES");
    if (const char* report = std::getenv("QUORVELS_BENCH_REPORT"))
        config->report = report;
}

std::unique_ptr<Output> MakeDisplayOutput(const Options& options, std::string* error)
{
    // ParseOptions has refused what cannot be combined.
    X11OutputConfig config;
    const bool sized = options.width > 0;

    switch (options.mode) {
    case Mode::Window:
        if (options.config) {
            config.width = 400;
            config.height = 300;
            config.title = "Quorvels settings";
        }
        break;
    case Mode::Preview:
        config.width = 160;
        config.height = 120;
        break;
    case Mode::Overlay:  // on --monitor N only; Wayland's
        break;
    case Mode::Fullscreen:
        config.kind = X11OutputConfig::Kind::Fullscreen;
        break;
    case Mode::WindowId:
        config.kind = X11OutputConfig::Kind::Existing;
        config.window = options.windowId;
        config.windowName = WindowName(options.windowId);
        break;
    case Mode::Root: {
        config.kind = X11OutputConfig::Kind::Existing;
        // The screen saver daemon names the window it wants drawn on.
        const char* daemon = std::getenv("XSCREENSAVER_WINDOW");
        if (daemon != nullptr && daemon[0] != '\0') {
            if (!ParseWindowId(daemon, &config.window)) {
                *error = "bad XSCREENSAVER_WINDOW '" + rsrc::PrintableValue(daemon) +
                         "': expected a window id such as 0x2a00007";
                return nullptr;
            }
            config.windowName = WindowName(config.window) + " (XSCREENSAVER_WINDOW)";
        }
        break;
    }
    default:
        *error = "this mode has no display output";
        return nullptr;
    }
    if (sized) {
        config.width = options.width;
        config.height = options.height;
    }
    ApplyOptions(options, &config);
    // The server draws the saver, unless its pixels are wanted: smoothed
    // edges, the settings panel's text, a recording, or a comparison.
    config.serverDraw =
        !options.cairo && !options.antialias && !options.config && options.record.empty();
    config.keepPixmap = EnvironmentFlag("QUORVELS_PIXMAP");
    config.monitor = options.monitor;

    // A compositor named: the windows of its own are Wayland's, configured
    // by what every window shares.
    if (WaylandChosen(options))
        return MakeWaylandOutput(options, config, error);

    std::unique_ptr<X11Connection> connection = X11Connection::Open(error);
    if (!connection)
        return nullptr;
    if (options.mode == Mode::Root && config.window == 0) {
        config.window = connection->Root();
        config.windowName = "the root window";
    }
    return std::make_unique<X11Output>(std::move(connection), config);
}

bool CoversEveryOutput(const Options& options)
{
    return WaylandCoversEveryOutput(options);
}

std::unique_ptr<OutputSet> MakeDisplayOutputSet(const Options& options)
{
    WindowConfig window;
    ApplyOptions(options, &window);
    return MakeWaylandOutputSet(options, window);
}

}  // namespace host
