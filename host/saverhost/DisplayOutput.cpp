#include "host/saverhost/DisplayOutput.h"

#include <cstdio>
#include <cstdlib>

#include "host/core/RunRequest.h"
#include "host/linux/MonoOutput.h"
#include "host/wayland/WaylandOutput.h"
#include "host/x11/X11Stock.h"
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

void NoteStockOptions(const Options& options, bool x11, std::vector<std::string>* notes)
{
    const bool own = options.mode == Mode::Window || options.mode == Mode::Preview ||
                     options.mode == Mode::Fullscreen;
    const char* noX = options.mode == Mode::Headless
                          ? "this run has no X display"
                          : "this run is shown on Wayland (--x11 shows it on X11)";
    const char* given =
        "it names a window of the host's own, and this run draws on one it was given";
    struct Rule {
        bool asked;
        bool honoured;
        std::string what;
        const char* why;
    };
    const Rule rules[] = {
        {options.sync, x11, "-sync", noX},
        {!options.name.empty(), x11 && own, "-name '" + rsrc::Shortened(options.name) + "'", x11 ? given : noX},
        {!options.visual.empty(), x11 && own, "-visual '" + rsrc::Shortened(options.visual) + "'",
         x11 ? "a window given keeps its own visual" : noX},
        {!options.foreground.empty(), x11 && options.mono, "-fg '" + rsrc::Shortened(options.foreground) + "'",
         !options.mono ? "it is the colour of -mono" : noX},
        {!options.background.empty(), x11 && options.mono, "-bg '" + rsrc::Shortened(options.background) + "'",
         !options.mono ? "it is the ground of -mono" : noX},
        {options.mono, !options.config, "-mono", "the settings panel keeps its colours"},
        {options.pair,
         x11 && !options.config && (options.mode == Mode::Window || options.mode == Mode::Preview),
         "-pair",
         x11 || !own ? "it needs windows of the host's own (not --fullscreen, --root, "
                       "--window-id, --headless or --config)"
                     : noX},
    };
    for (const Rule& rule : rules) {
        if (rule.asked && !rule.honoured)
            notes->push_back("ignoring " + rule.what + ": " + rule.why);
    }
    for (const std::string& resource : options.resources)
        notes->push_back("ignoring -xrm '" + rsrc::Shortened(resource) + "': this hack reads no X resources");
}

std::vector<std::unique_ptr<Output>> MakeDisplayOutputs(const Options& options,
                                                        std::vector<std::string>* notes,
                                                        std::string* error)
{
    // ParseOptions has refused what cannot be combined.
    std::vector<std::unique_ptr<Output>> outputs;
    X11OutputConfig config;
    const bool sized = options.width > 0;

    switch (options.mode) {
    case Mode::Window:
        if (options.config) {
            config.width = kPanelWidth;
            config.height = kPanelHeight;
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
                return outputs;
            }
            config.windowName = WindowName(config.window) + " (XSCREENSAVER_WINDOW)";
        }
        break;
    }
    default:
        *error = "this mode has no display output";
        return outputs;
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
    if (WaylandChosen(options)) {
        NoteStockOptions(options, false, notes);
        std::unique_ptr<Output> output = MakeWaylandOutput(options, config, error);
        if (output && options.mono)
            output = AddMono(std::move(output), MonoForeground(), MonoBackground());
        if (output)
            outputs.push_back(std::move(output));
        return outputs;
    }

    NoteStockOptions(options, true, notes);
    return MakeX11Outputs(config, options, notes, error);
}

bool CoversEveryOutput(const Options& options)
{
    return WaylandCoversEveryOutput(options);
}

std::unique_ptr<OutputSet> MakeDisplayOutputSet(const Options& options,
                                                std::vector<std::string>* notes)
{
    NoteStockOptions(options, false, notes);
    WindowConfig window;
    ApplyOptions(options, &window);
    std::unique_ptr<OutputSet> set = MakeWaylandOutputSet(options, window);
    if (options.mono)
        set = std::make_unique<MonoOutputSet>(std::move(set), MonoForeground(), MonoBackground());
    return set;
}

}  // namespace host
