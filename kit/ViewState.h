// The private state behind BView (a struct named as the platform names its own).
#pragma once

#include <View.h>

#include <string>
#include <vector>

#include "kit/DrawTarget.h"

struct view_state {
    std::string name;
    BRect frame;      // in the parent's coordinates
    BPoint origin;    // left top of Bounds()
    uint32 mode = 0;
    uint32 flags = 0;
    rgb_color high = {0, 0, 0, 255};
    rgb_color low = {255, 255, 255, 255};
    BFont font;
    BPoint pen;
    BView* parent = nullptr;
    std::vector<BView*> children;
    kit::DrawTarget* target = nullptr;  // set on top views only

    static view_state* Of(const BView* view) { return view->fState; }

    // Where this view's drawing lands, or false when it lands nowhere.
    bool Locate(kit::Placement& at, kit::DrawTarget*& out) const;
};
