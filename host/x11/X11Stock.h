// The X11 outputs of a run, and the stock hack options that mean something
// only against an X display: -pair, -sync, -visual, -fg and -bg. What does
// not read is noted, as stock hacks warn, and the run goes on with the
// default.
#pragma once

#include <GraphicsDefs.h>

#include <memory>
#include <string>
#include <vector>

#include "host/linux/Options.h"
#include "host/core/Output.h"
#include "host/x11/X11Output.h"

#include <X11/Xlib.h>

namespace host {

// One output, or two side by side for -pair, each on a connection of its
// own (an existing window of 0 is the root window); the options' -sync,
// -visual, -name and -mono colours applied. Empty with a one-line reason.
std::vector<std::unique_ptr<Output>> MakeX11Outputs(X11OutputConfig config, const Options& options,
                                                    std::vector<std::string>* notes,
                                                    std::string* error);

// -visual: an id (0x... or decimal), a class name such as TrueColor (the
// screen's own when of that class, else the deepest) or "default"; 0 for the
// screen's own choice, with a note when what was asked names no visual this
// output can draw on.
VisualID VisualNamed(Display* display, const std::string& asked, std::vector<std::string>* notes);

// A colour by any name the X server knows ("red", "#ff8000", "rgb:ff/80/00");
// fallback, with a note, when it knows none.
rgb_color NamedColour(Display* display, const char* option, const std::string& name,
                      rgb_color fallback, std::vector<std::string>* notes);

}  // namespace host
