// A screen of the display: here only what pacing a saver needs.
#pragma once

#include <GraphicsDefs.h>

class BScreen {
public:
    BScreen(screen_id id = B_MAIN_SCREEN_ID);
    ~BScreen();

    bool IsValid();
    // Blocks until the screen's next vertical retrace.
    status_t WaitForRetrace();

private:
    screen_id fId;
};
