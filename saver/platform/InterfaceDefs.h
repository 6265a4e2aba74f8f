// System colours of the user interface.
#pragma once

#include <GraphicsDefs.h>

enum color_which {
    B_PANEL_BACKGROUND_COLOR = 1,
};

rgb_color ui_color(color_which which);
