// What every display output is told about the window a run is shown in.
#pragma once

#include <SupportDefs.h>

#include <string>

namespace host {

struct WindowConfig {
    int32 width = 800;           // a window of its own; fullscreen takes the screen's
    int32 height = 600;
    std::string title = "Quorvels";
    bool antialias = false;
    bool fps = false;
    double rate = 0;             // frames per second; 0: the display's pace
    bool fullFrames = false;     // present whole frames instead of what changed
    std::string report;          // benchmark figures to this file on Close
};

}  // namespace host
