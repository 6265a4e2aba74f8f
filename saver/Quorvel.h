// The Quorvels screen saver: blooms of kite-shaped petals with colour trails.
#pragma once

#include <ScreenSaver.h>

#include "animation/Bloom.h"

class Quorvel : public BScreenSaver {
public:
    typedef ::hsv_color hsv_color;

    Quorvel(BMessage* message, image_id image);
    ~Quorvel() override;

    // Host: before the first frame. Asks for frames as fast as they come.
    status_t StartSaver(BView* view, bool preview) override;
    // Host: every frame. Frame 0 starts a new run with new blooms.
    void Draw(BView* view, int32 frame) override;
    // Host: when the saver's settings are shown; fills the panel with credits.
    void StartConfig(BView* panel) override;

    rgb_color hsv_to_rgb(hsv_color color);

protected:
    // Frame 0: seeds rand() from the clock, clears the view, makes 1 ... 4 blooms.
    void SeedBlooms(BView* view, bloom* blooms, int32& count);
    // Every frame: waits for the retrace, then steps and draws each bloom.
    void DrawFrame(BView* view);
    void StepBloom(bloom& b, BView* view);
    void DrawPetals(const bloom& b, BView* view);

    bloom fBlooms[kBloomSlots];
    int32 fBloomCount;
};
