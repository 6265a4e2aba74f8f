#include "host/wayland/WaylandOutput.h"

#include <Message.h>

#include <cstdlib>

#include "host/DisplayOutput.h"
#include "host/RunLoop.h"
#include "host/Signals.h"

namespace host {

namespace {

// The output numbered monitor in the compositor's order; nullptr with a
// reason when there is none.
bool PickScreen(WaylandDisplay& display, int32_t monitor, WaylandScreen** screen,
                std::string* error)
{
    *screen = nullptr;
    if (monitor < 0)
        return true;
    std::vector<WaylandScreen*> screens = display.Screens();
    if (size_t(monitor) >= screens.size()) {
        *error = "bad --monitor " + std::to_string(monitor) + ": the Wayland compositor '" +
                 display.Name() + "' has " + std::to_string(screens.size()) +
                 (screens.size() == 1 ? " output" : " outputs") + " (0 is the first)";
        return false;
    }
    *screen = screens[size_t(monitor)];
    return true;
}

}  // namespace

bool WaylandChosen(const Options& options)
{
    const char* name = std::getenv("WAYLAND_DISPLAY");
    const bool window = options.mode == Mode::Window || options.mode == Mode::Preview ||
                        options.mode == Mode::Fullscreen;
    return window && !options.x11 && name != nullptr && name[0] != '\0';
}

std::unique_ptr<Output> MakeWaylandOutput(WaylandSurfaceConfig config, int32_t monitor,
                                          std::string* error)
{
    std::shared_ptr<WaylandDisplay> display = WaylandDisplay::Connect(error);
    if (!display)
        return nullptr;
    if (display->WmBase() == nullptr) {
        *error = "the Wayland compositor '" + display->Name() +
                 "' offers no xdg_wm_base (xdg-shell), which a window needs";
        return nullptr;
    }
    if (!PickScreen(*display, monitor, &config.screen, error))
        return nullptr;
    const bool fullscreen = config.kind == WaylandSurfaceConfig::Kind::Fullscreen;
    display->SetQuitOn(fullscreen ? QuitOn::AnyInput : QuitOn::WindowKeys, fullscreen);
    return std::make_unique<WaylandSurface>(std::move(display), config);
}

int RunOverlay(Module& module, const Options& options, std::string* error)
{
    const char* name = std::getenv("WAYLAND_DISPLAY");
    if (name == nullptr || name[0] == '\0') {
        *error = "option --overlay needs a Wayland session: WAYLAND_DISPLAY is not set";
        return 2;
    }
    std::shared_ptr<WaylandDisplay> display = WaylandDisplay::Connect(error);
    if (!display)
        return 2;
    if (display->LayerShell() == nullptr) {
        *error = "the Wayland compositor '" + display->Name() +
                 "' offers no zwlr_layer_shell_v1 (layer-shell), which --overlay needs";
        return 2;
    }
    WaylandScreen* chosen = nullptr;
    if (!PickScreen(*display, options.monitor, &chosen, error))
        return 2;
    std::vector<WaylandScreen*> screens =
        chosen != nullptr ? std::vector<WaylandScreen*>{chosen} : display->Screens();
    if (screens.empty()) {
        *error = "the Wayland compositor '" + display->Name() + "' has no outputs to cover";
        return 2;
    }
    display->SetQuitOn(QuitOn::AnyInput, true);

    WaylandSurfaceConfig config;
    config.kind = WaylandSurfaceConfig::Kind::Layer;
    ApplyOptions(options, &config);
    const std::string report = config.report;
    std::vector<std::unique_ptr<WaylandSurface>> surfaces;
    std::vector<std::unique_ptr<BScreenSaver>> savers;
    BMessage message;
    for (size_t k = 0; k < screens.size(); k++) {
        config.screen = screens[k];
        // Figures for the first output only.
        config.report = k == 0 ? report : "";
        surfaces.push_back(std::make_unique<WaylandSurface>(display, config));
        savers.emplace_back(module.Instantiate(&message, error));
        if (!savers.back())
            return 2;
    }
    for (auto& surface : surfaces) {
        if (!surface->Open(error))
            return 2;
    }

    std::vector<BScreenSaver*> running;
    std::vector<Output*> outputs;
    for (size_t k = 0; k < surfaces.size(); k++) {
        running.push_back(savers[k].get());
        outputs.push_back(surfaces[k].get());
    }
    RunSettings settings = SettingsFor(options);
    int status = RunSavers(running, outputs, settings, error);
    if (status != 0)
        return status;
    for (auto& surface : surfaces) {
        if (!surface->Close(error))
            return 1;
    }
    return 0;
}

}  // namespace host
