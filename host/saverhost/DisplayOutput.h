// Outputs that need a display: window, fullscreen, preview, root, window id,
// overlay; and the set of them that covers every output.
#pragma once

#include <GraphicsDefs.h>

#include <memory>
#include <string>
#include <vector>

#include "host/linux/Options.h"
#include "host/core/Output.h"
#include "host/linux/OutputSet.h"
#include "host/linux/WindowConfig.h"

namespace host {

// What every window a run is shown in is told, on X11 or Wayland: its size
// and title (the mode's, or --size), smoothing, the readout, the pace and
// the benchmark hooks.
WindowConfig WindowFor(const Options& options);

// The outputs a run is shown on: one, or two with -pair, each for a saver
// of its own. Empty with a one-line reason (no display, a bad window id);
// the stock options that could not be honoured add a line each to notes.
std::vector<std::unique_ptr<Output>> MakeDisplayOutputs(const Options& options,
                                                        std::vector<std::string>* notes,
                                                        std::string* error);

// The stock hack options a run cannot honour, a line each: x11, whether the
// run is shown on an X display.
void NoteStockOptions(const Options& options, bool x11, std::vector<std::string>* notes);

// True when the run shows a saver of its own on every output (see
// WaylandCoversEveryOutput); the set's Open connects.
bool CoversEveryOutput(const Options& options);
// Notes the stock options the set cannot honour.
std::unique_ptr<OutputSet> MakeDisplayOutputSet(const Options& options,
                                                std::vector<std::string>* notes);

}  // namespace host
