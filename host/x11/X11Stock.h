// The stock hack options that mean something only against an X display:
// -sync, -visual, -fg and -bg. What does not read is noted, as stock hacks
// warn, and the run goes on with the default.
#pragma once

#include <GraphicsDefs.h>

#include <string>
#include <vector>

#include "host/Options.h"
#include "host/x11/X11Connection.h"

#include <X11/Xlib.h>

namespace host {

// -visual: an id (0x... or decimal), a class name such as TrueColor (the
// screen's own when of that class, else the deepest) or "default"; 0 for the
// screen's own choice, with a note when the spec names no visual this output
// can draw on.
VisualID VisualNamed(Display* display, const std::string& spec, std::vector<std::string>* notes);

// A colour by any name the X server knows ("red", "#ff8000", "rgb:ff/80/00");
// fallback, with a note, when it knows none.
rgb_color NamedColour(Display* display, const char* option, const std::string& name,
                      rgb_color fallback, std::vector<std::string>* notes);

}  // namespace host
