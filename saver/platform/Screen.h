// A screen of the display: here only what pacing a saver needs.
#pragma once

#include <GraphicsDefs.h>

class BScreen {
public:
    explicit BScreen(screen_id id = B_MAIN_SCREEN_ID);
    ~BScreen();

    bool IsValid() const;
    // Blocks until the screen's next vertical retrace.
    status_t WaitForRetrace();

private:
    screen_id fId;
};
