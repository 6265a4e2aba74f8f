/*
 * Turns the parsed options into whatever the run is drawn on. WindowFor gathers the settings that
 * X11 and Wayland windows share; MakeDisplayOutputs then either passes them to a Wayland output or
 * copies them into an X11 configuration whose kind follows the mode. A run that covers every
 * output goes through MakeDisplayOutputSet instead. These paths call NoteStockOptions with a flag
 * for X11, so what is refused depends on the display chosen, and the lines collect in the caller's
 * list rather than being printed here.
 */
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
    // The longest result is 9 characters of prefix, 16 hex digits of a 64-bit id and the
    // terminator, 26 bytes in all, so 48 never truncates.
    char text[48];
    std::snprintf(text, sizeof text, "window 0x%lx", id);
    return text;
}

}  // namespace

void NoteStockOptions(const Options& options, bool x11, std::vector<std::string>* notes)
{
    // True for the modes in which the host creates the window itself; only such a window can take
    // a name or a visual.
    const bool own = options.mode == Mode::Window || options.mode == Mode::Preview ||
                     options.mode == Mode::Fullscreen;
    const char* noX = options.mode == Mode::Headless
                          ? "this run has no X display"
                          : "this run is shown on Wayland (--x11 shows it on X11)";
    const char* given =
        "it names a window of the host's own, and this run draws on one it was given";
    // One row per option: a note is written when it was asked for and cannot be honoured. The
    // reason in a row is picked for the failing case only, so it means nothing when the option is
    // honoured.
    struct Rule {
        bool asked;
        bool honoured;
        std::string what;
        const char* why;
    };
    // Where two conditions can fail, the row names the one the user can act on. With -fg on
    // Wayland and no -mono, the note speaks of -mono; with -mono given, it speaks of the missing X
    // display.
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
    // These are noted on every kind of display, one line for each resource given, so they need no
    // row in the table.
    for (const std::string& resource : options.resources)
        notes->push_back("ignoring -xrm '" + rsrc::Shortened(resource) + "': this hack reads no X resources");
}

WindowConfig WindowFor(const Options& options)
{
    // Later steps override earlier ones: the defaults of WindowConfig, then the size for the mode,
    // then an explicit size. A preview is 160x120 unless a size was given.
    WindowConfig window;
    if (options.mode == Mode::Window && options.config) {
        window.width = kPanelWidth;
        window.height = kPanelHeight;
        window.title = "Quorvels settings";
    } else if (options.mode == Mode::Preview) {
        window.width = 160;
        window.height = 120;
    }
    // Width alone decides, and height is taken along with it, so the two must be set as a pair.
    if (options.width > 0) {
        window.width = options.width;
        window.height = options.height;
    }
    window.antialias = options.antialias;
    window.fps = options.fps;
    window.rate = options.rate;
    // Benchmark hooks: whole-frame presents for comparison, and figures.
    window.fullFrames = EnvironmentFlag("QUORVELS_FULL_FRAMES");
    // An unset variable leaves the default report in place; getenv returns null then, which must
    // not reach the string assignment.
    if (const char* report = std::getenv("QUORVELS_BENCH_REPORT"))
        window.report = report;
    return window;
}

std::vector<std::unique_ptr<Output>> MakeDisplayOutputs(const Options& options,
                                                        std::vector<std::string>* notes,
                                                        std::string* error)
{
    // ParseOptions has refused what cannot be combined.
    std::vector<std::unique_ptr<Output>> outputs;
    const WindowConfig window = WindowFor(options);

    // A compositor named: the window is told only what every window shares.
    if (WaylandChosen(options)) {
        NoteStockOptions(options, false, notes);
        std::unique_ptr<Output> output = MakeWaylandOutput(options, window, error);
        // The mono wrapper takes ownership of the output, so a failed one has to be kept out of
        // it.
        if (output && options.mono)
            output = AddMono(std::move(output), MonoForeground(), MonoBackground());
        // A null output must not enter the list: the caller takes an empty vector as failure and
        // would use a null entry as a real output.
        if (output)
            outputs.push_back(std::move(output));
        return outputs;
    }

    X11OutputConfig config;
    // Assigns only the shared base part; the X11 fields keep their defaults until the switch and
    // the lines after it fill them in.
    static_cast<WindowConfig&>(config) = window;
    switch (options.mode) {
    case Mode::Window:
    case Mode::Preview:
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
        // A variable set to nothing counts as unset, and config.window then keeps its default.
        if (daemon != nullptr && daemon[0] != '\0') {
            if (!ParseWindowId(daemon, &config.window)) {
                *error = "bad XSCREENSAVER_WINDOW '" + rsrc::PrintableValue(daemon) +
                         "': expected a window id such as 0x2a00007";
                // Nothing has been added to outputs yet, so this returns the empty vector that
                // signals failure, with the reason in error.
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
    // The server draws the saver, unless its pixels are wanted: smoothed
    // edges, the settings panel's text, a recording, or a comparison.
    config.serverDraw =
        !options.cairo && !options.antialias && !options.config && options.record.empty();
    config.keepPixmap = EnvironmentFlag("QUORVELS_PIXMAP");
    config.monitor = options.monitor;

    // Written before the outputs are made, so these lines precede whatever MakeX11Outputs adds to
    // the same list.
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
    std::unique_ptr<OutputSet> set = MakeWaylandOutputSet(options, WindowFor(options));
    // Mono wraps the whole set rather than single outputs, since the set's members are not at hand
    // here.
    if (options.mono)
        set = std::make_unique<MonoOutputSet>(std::move(set), MonoForeground(), MonoBackground());
    return set;
}

}  // namespace host
