// Outputs that need a display: window, fullscreen, preview, root, window id.
#pragma once

#include <memory>
#include <string>

#include "host/Options.h"
#include "host/Output.h"

namespace host {

// nullptr with a one-line reason (no display, a bad window id).
std::unique_ptr<Output> MakeDisplayOutput(const Options& options, std::string* error);

}  // namespace host
