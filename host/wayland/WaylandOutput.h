// The Wayland side of the host: the windows of its own (plain, preview,
// settings, fullscreen), and the overlay that covers every output with a
// saver of its own, as an idle manager runs it.
#pragma once

#include <memory>
#include <string>

#include "host/Module.h"
#include "host/Options.h"
#include "host/Output.h"
#include "host/wayland/WaylandSurface.h"

namespace host {

// True when options and the environment choose Wayland for a window mode:
// WAYLAND_DISPLAY names a compositor and --x11 was not given.
bool WaylandChosen(const Options& options);

// A window on the compositor (config: title, size, kind; screen is taken from
// monitor, -1 for the compositor's choice). nullptr with a one-line reason
// (no compositor, a required global missing, no such output).
std::unique_ptr<Output> MakeWaylandOutput(WaylandSurfaceConfig config, int32_t monitor,
                                          std::string* error);

// --overlay: connects, makes one overlay surface per output (or on
// options.monitor only), one saver each, and runs them all until input or
// a signal. 0, or the exit status with the reason in error: 2 when it
// could not start, 1 when it failed while running.
int RunOverlay(Module& module, const Options& options, std::string* error);

}  // namespace host
