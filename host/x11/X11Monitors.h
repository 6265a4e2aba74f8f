// The monitors of an X screen in RandR order, and which of them a window is
// shown on.
#pragma once

#include <vector>

typedef struct _XDisplay Display;

namespace host {

struct ScreenRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// RandR's monitors of the default screen; the whole screen as one when RandR
// reports none.
std::vector<ScreenRect> Monitors(Display* display);

// The index of the monitor showing the most of window, or 0 when the window
// covers the whole screen (one view over every monitor) or none of them.
int MonitorOf(const std::vector<ScreenRect>& monitors, const ScreenRect& window,
              const ScreenRect& screen);

// The monitors at the top, bottom, left and right edges of all of them, as
// a window manager wants them for a fullscreen window spanning every monitor.
void Edges(const std::vector<ScreenRect>& monitors, long edges[4]);

}  // namespace host
