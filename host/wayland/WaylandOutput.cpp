/*
 * Decides whether a run goes to Wayland, connects to the compositor, and builds either one surface
 * or a set that keeps a surface on each output. Both routes turn the options into a surface config
 * and connect through the same check of the required shell. A single output is connected when it
 * is made, while the set connects in Open, which must succeed before Join or Idle. In the set,
 * Open prepares the first surfaces, Join hands them over and covers newcomers, and Idle waits
 * until there is something for Join to do.
 */
#include "host/wayland/WaylandOutput.h"

#include <cstdlib>
#include <set>

#include "host/linux/Clocks.h"
#include "host/linux/Signals.h"
#include "host/wayland/WaylandSurface.h"

namespace host {

namespace {

// Bounds one Idle call to about 100 ms, so a caller that loops gets to look at quit and stop
// requests again even when no event comes.
const long long kIdleWait = 100 * 1000000LL;

bool Named(const char* variable)
{
    // A variable set to the empty string counts as unset.
    const char* value = std::getenv(variable);
    return value != nullptr && value[0] != '\0';
}

// The output numbered monitor in the compositor's order (nullptr for -1:
// the compositor's choice); false with a reason when there is none.
bool PickScreen(WaylandDisplay& display, int32_t monitor, WaylandScreen** screen,
                std::string* error)
{
    *screen = nullptr;
    if (monitor < 0)
        return true;
    std::vector<WaylandScreen*> screens = display.Screens();
    // Negative numbers have returned above, so the cast cannot wrap. With two outputs, 0 and 1
    // pass and 2 is refused.
    if (size_t(monitor) >= screens.size()) {
        *error = "bad --monitor " + std::to_string(monitor) + ": the Wayland compositor '" +
                 display.Name() + "' has " + std::to_string(screens.size()) +
                 (screens.size() == 1 ? " output" : " outputs") + " (0 is the first)";
        return false;
    }
    *screen = screens[size_t(monitor)];
    return true;
}

// Connects for a surface of the given kind: nullptr with a reason when there
// is no compositor or it lacks the shell the kind needs.
std::shared_ptr<WaylandDisplay> ConnectFor(WaylandSurfaceConfig::Kind kind, std::string* error)
{
    const bool layer = kind == WaylandSurfaceConfig::Kind::Layer;
    // Tested before connecting, so the message names the option rather than a failed connection.
    if (layer && !Named("WAYLAND_DISPLAY")) {
        *error = "option --overlay needs a Wayland session: WAYLAND_DISPLAY is not set";
        return nullptr;
    }
    std::shared_ptr<WaylandDisplay> display = WaylandDisplay::Connect(error);
    if (!display)
        return nullptr;
    if (layer && display->LayerShell() == nullptr) {
        *error = "the Wayland compositor '" + display->Name() +
                 "' offers no zwlr_layer_shell_v1 (layer-shell), which --overlay needs";
        return nullptr;
    }
    if (!layer && display->WmBase() == nullptr) {
        *error = "the Wayland compositor '" + display->Name() +
                 "' offers no xdg_wm_base (xdg-shell), which a window needs";
        return nullptr;
    }
    // A screen saver ends on any input and hides the pointer.
    const bool saver = kind != WaylandSurfaceConfig::Kind::Window;
    // Set on the display, not on a surface, so it holds for every surface that shares this
    // connection.
    display->SetQuitOn(saver ? QuitOn::AnyInput : QuitOn::WindowKeys, saver);
    return display;
}

WaylandSurfaceConfig SurfaceFor(const Options& options, const WindowConfig& window)
{
    WaylandSurfaceConfig config;
    // Assigning through the base reference copies the window's settings and leaves the
    // Wayland-only fields at their defaults.
    static_cast<WindowConfig&>(config) = window;
    if (options.mode == Mode::Fullscreen)
        config.kind = WaylandSurfaceConfig::Kind::Fullscreen;
    else if (options.mode == Mode::Overlay)
        config.kind = WaylandSurfaceConfig::Kind::Layer;
    return config;
}

int64_t IndexOf(WaylandDisplay& display, WaylandScreen* screen)
{
    std::vector<WaylandScreen*> screens = display.Screens();
    for (size_t k = 0; k < screens.size(); k++) {
        if (screens[k] == screen)
            return int64_t(k);
    }
    // An output no longer listed gets the number one past the last, so the result is never
    // negative.
    return int64_t(screens.size());
}

// A surface on every output, and one on each output that comes.
class WaylandOutputSet final : public OutputSet {
public:
    explicit WaylandOutputSet(const WaylandSurfaceConfig& config) : fConfig(config)
    {
        // Makes a surface report that it has left once its output is gone, so its saver ends while
        // the others run on.
        fConfig.leavesWithScreen = true;
    }

    bool Open(std::string* error) override
    {
        fDisplay = ConnectFor(fConfig.kind, error);
        if (!fDisplay)
            return false;
        // Without this check Cover would succeed with no surface at all.
        if (fDisplay->Screens().empty()) {
            *error = "the Wayland compositor '" + fDisplay->Name() + "' has no outputs to cover";
            return false;
        }
        return Cover(&fFirst, error);
    }

    // What Open prepared is handed over even when the display has failed since; the caller then
    // owns those members despite the false result.
    bool Join(std::vector<Member>* joined, std::string* error) override
    {
        for (Member& member : fFirst)
            joined->push_back(std::move(member));
        fFirst.clear();
        if (fDisplay->Failed()) {
            *error = fDisplay->Failure();
            return false;
        }
        return Cover(joined, error);
    }

    OutputEvents Idle() override
    {
        // Returns early when a ready output has no surface yet. Nothing is opened here: that is
        // left to the next Join.
        fDisplay->Pump(MonotonicNanoseconds() + kIdleWait, [this] { return Uncovered(); });
        OutputEvents events;
        if (fDisplay->Failed()) {
            events.failed = true;
            events.error = fDisplay->Failure();
        }
        events.quit = fDisplay->QuitRequested() || StopRequested();
        return events;
    }

private:
    bool Uncovered() const
    {
        for (WaylandScreen* screen : fDisplay->Screens()) {
            // Must stay the same test as the one in Cover, or Idle would wake for an output that
            // Join then skips.
            if (screen->ready && fCovered.count(screen) == 0)
                return true;
        }
        return false;
    }

    // A surface, open, on each output that has none yet.
    bool Cover(std::vector<Member>* joined, std::string* error)
    {
        for (WaylandScreen* screen : fDisplay->Screens()) {
            if (!screen->ready || fCovered.count(screen) != 0)
                continue;
            // Marked before Open and never unmarked, so an output whose surface failed to open is
            // not tried again.
            fCovered.insert(screen);
            WaylandSurfaceConfig config = fConfig;
            config.screen = screen;
            // The third output gets clock 2 and, where its connector gives no usable name,
            // "output-2".
            config.clock = IndexOf(*fDisplay, screen);
            // Figures for the first output only.
            if (fCovered.size() > 1)
                config.report.clear();
            auto surface = std::make_unique<WaylandSurface>(fDisplay, config);
            // Open handles events while it waits for the compositor, so the output can vanish or a
            // quit arrive in the meantime.
            if (!surface->Open(error)) {
                // Gone again before it was shown, or the run is ending.
                if (screen->gone || fDisplay->QuitRequested() || StopRequested())
                    continue;
                return false;
            }
            Member member;
            member.output = std::move(surface);
            member.name = FileSafeName(screen->connector, "output-" + std::to_string(config.clock));
            joined->push_back(std::move(member));
        }
        return true;
    }

    WaylandSurfaceConfig fConfig;
    std::shared_ptr<WaylandDisplay> fDisplay;
    // Used only to tell outputs apart; the pointers in it are never followed.
    std::set<WaylandScreen*> fCovered;
    std::vector<Member> fFirst;
};

}  // namespace

bool WaylandChosen(const Options& options)
{
    const bool window = options.mode == Mode::Window || options.mode == Mode::Preview ||
                        options.mode == Mode::Fullscreen;
    // Overlay is chosen whatever the environment says; ConnectFor then gives the reason when
    // WAYLAND_DISPLAY is missing.
    return (window && !options.x11 && Named("WAYLAND_DISPLAY")) || options.mode == Mode::Overlay;
}

bool WaylandCoversEveryOutput(const Options& options)
{
    // Output 0 counts as an explicit choice too; only a negative number means none was named.
    if (options.monitor >= 0)
        return false;
    return options.mode == Mode::Overlay ||
           (options.mode == Mode::Fullscreen && WaylandChosen(options) && options.record.empty());
}

std::unique_ptr<Output> MakeWaylandOutput(const Options& options, const WindowConfig& window,
                                          std::string* error)
{
    WaylandSurfaceConfig config = SurfaceFor(options, window);
    std::shared_ptr<WaylandDisplay> display = ConnectFor(config.kind, error);
    if (!display)
        return nullptr;
    if (!PickScreen(*display, options.monitor, &config.screen, error))
        return nullptr;
    // The k-th output's saver reads a clock k seconds ahead, as on X11.
    config.clock = options.monitor > 0 ? options.monitor : 0;
    // The surface shares ownership of the display, which keeps the connection alive; it is
    // returned unopened.
    return std::make_unique<WaylandSurface>(std::move(display), config);
}

std::unique_ptr<OutputSet> MakeWaylandOutputSet(const Options& options, const WindowConfig& window)
{
    return std::make_unique<WaylandOutputSet>(SurfaceFor(options, window));
}

}  // namespace host
