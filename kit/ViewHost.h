// What a host (never a module) does with views: give a top view a surface,
// and drive the hierarchy the way the platform's window would.
#pragma once

#include <View.h>

#include "kit/DrawTarget.h"

namespace kit {

// A top-level view of width x height pixels drawing into target (not owned).
BView* MakeTopView(int32 width, int32 height, const char* name, DrawTarget* target);

// Resizes a top view; its children follow by their resizing modes and get
// FrameResized.
void ResizeTopView(BView* top, int32 width, int32 height);

// Calls Draw(update) on every B_WILL_DRAW view below top, parents first, in
// child order; update is in top's coordinates.
void PaintChildren(BView* top, BRect update);

}  // namespace kit
