// What every display output is told about the window a run is shown in.
#pragma once

#include <SupportDefs.h>

#include <cstdlib>
#include <cstring>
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

// The environment's switches for testing and benchmarks (QUORVELS_NO_SHM,
// QUORVELS_FULL_FRAMES, ...): on when set to anything but 0 or nothing.
inline bool EnvironmentFlag(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0' && std::strcmp(value, "0") != 0;
}

}  // namespace host
