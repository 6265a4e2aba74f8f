// The base class of screen-saver modules, and the module's entry point.
#pragma once

#include <Message.h>
#include <OS.h>
#include <SupportDefs.h>
#include <View.h>

struct direct_buffer_info;

class BScreenSaver {
public:
    BScreenSaver(BMessage* archive, image_id thisImage);
    virtual ~BScreenSaver();

    // B_OK when the module could set itself up.
    virtual status_t InitCheck();

    // Called by the host before the first frame of a run.
    virtual status_t StartSaver(BView* view, bool preview);
    // Called by the host after the last frame of a run.
    virtual void StopSaver();

    // Called by the host for every frame; frame counts up from 0 within a run.
    virtual void Draw(BView* view, int32 frame);

    // Direct screen access; the host here never offers it.
    virtual void DirectConnected(direct_buffer_info* info);
    virtual void DirectDraw(int32 frame);

    // Called by the host with the panel view of the saver's settings.
    virtual void StartConfig(BView* configView);
    // Called by the host when the settings panel goes away.
    virtual void StopConfig();

    virtual void SupplyInfo(BMessage* info) const;
    virtual void ModulesChanged(const BMessage* info);
    virtual status_t SaveState(BMessage* into) const;

    // Microseconds between Draw calls; 0 means as often as possible.
    void SetTickSize(bigtime_t tickSize);
    bigtime_t TickSize() const;

    // Draw for onCount frames, then pause offCount; 0 and 0 run forever.
    void SetLoop(int32 onCount, int32 offCount);
    int32 LoopOnCount() const;
    int32 LoopOffCount() const;

private:
    virtual void _ReservedScreenSaver1();
    virtual void _ReservedScreenSaver2();
    virtual void _ReservedScreenSaver3();
    virtual void _ReservedScreenSaver4();
    virtual void _ReservedScreenSaver5();
    virtual void _ReservedScreenSaver6();
    virtual void _ReservedScreenSaver7();
    virtual void _ReservedScreenSaver8();

    bigtime_t fTickSize;
    int32 fLoopOnCount;
    int32 fLoopOffCount;
    uint32 _reserved[6];
};

// Each module exports this: the host calls it once to make the saver.
extern "C" _EXPORT BScreenSaver* instantiate_screen_saver(BMessage* message, image_id image);
