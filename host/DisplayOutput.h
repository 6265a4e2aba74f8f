// Outputs that need a display: window, fullscreen, preview, root, window id.
#pragma once

#include <memory>
#include <string>

#include "host/Options.h"
#include "host/Output.h"
#include "host/WindowConfig.h"

namespace host {

// What the options say of how every window shows a run: smoothing, the
// readout, the pace and the benchmark hooks. Sizes and titles are the mode's.
void ApplyOptions(const Options& options, WindowConfig* config);

// nullptr with a one-line reason (no display, a bad window id).
std::unique_ptr<Output> MakeDisplayOutput(const Options& options, std::string* error);

}  // namespace host
