// The Wayland side of the host: the windows of its own (plain, preview,
// settings, fullscreen), an overlay surface on one output, and the set of
// surfaces that covers every output with a saver of its own, as an idle
// manager runs it, following outputs as they are plugged in and out.
#pragma once

#include <memory>
#include <string>

#include "host/linux/Options.h"
#include "host/core/Output.h"
#include "host/linux/OutputSet.h"
#include "host/linux/WindowConfig.h"

namespace host {

// True when options and the environment choose Wayland for a window mode:
// WAYLAND_DISPLAY names a compositor and --x11 was not given.
bool WaylandChosen(const Options& options);

// True when the run covers every output of the compositor, a surface and a
// saver on each: --overlay, and --fullscreen on Wayland, without --monitor.
// A recording follows one view: fullscreen then keeps to one output.
bool WaylandCoversEveryOutput(const Options& options);

// One surface on the compositor: a window (window: its title and size;
// options: its kind, and the output --monitor names), or the overlay on the
// output --monitor names. nullptr with a one-line reason (no compositor, a
// required global missing, no such output).
std::unique_ptr<Output> MakeWaylandOutput(const Options& options, const WindowConfig& window,
                                          std::string* error);

// The surfaces that cover every output; Open connects.
std::unique_ptr<OutputSet> MakeWaylandOutputSet(const Options& options,
                                                const WindowConfig& window);

}  // namespace host
