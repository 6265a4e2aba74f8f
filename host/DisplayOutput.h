// Outputs that need a display: window, fullscreen, preview, root, window id,
// overlay; and the set of them that covers every output.
#pragma once

#include <memory>
#include <string>

#include "host/Options.h"
#include "host/Output.h"
#include "host/OutputSet.h"
#include "host/WindowConfig.h"

namespace host {

// What the options say of how every window shows a run: smoothing, the
// readout, the pace and the benchmark hooks. Sizes and titles are the mode's.
void ApplyOptions(const Options& options, WindowConfig* config);

// nullptr with a one-line reason (no display, a bad window id).
std::unique_ptr<Output> MakeDisplayOutput(const Options& options, std::string* error);

// True when the run shows a saver of its own on every output (see
// WaylandCoversEveryOutput); the set's Open connects.
bool CoversEveryOutput(const Options& options);
std::unique_ptr<OutputSet> MakeDisplayOutputSet(const Options& options);

}  // namespace host
