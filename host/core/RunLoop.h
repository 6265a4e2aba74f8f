// Drives a saver through a run, or its settings panel, on one output. The
// run is one step per frame (SaverRun::Step): the Linux run loop calls it
// in a loop, a host paced from outside (a browser's animation frames, a
// Windows timer) calls it once each time.
#pragma once

#include <ScreenSaver.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/core/Output.h"
#include "host/core/RunRequest.h"
#include "host/core/Timing.h"
#include "kit/Clock.h"
#include "kit/Context.h"

namespace kit {
class Trace;
}

namespace host {

struct RunSettings {
    int64_t frames = -1;   // -1: until the output or a signal says quit
    bool preview = false;
    bool once = false;     // settings panel: paint once and stop (headless)
    // The clock each saver reads (fixed by --seed); an output's ClockAhead
    // and a saver's place among several are added to it.
    kit::ClockSetting clock;
    kit::Trace* trace = nullptr;  // not owned; where every saver's calls go
    // The host calls Step at its own pace: neither the retrace nor the
    // saver's tick size waits (WaitForRetrace is still traced).
    bool hostPaced = false;
};

// The run's settings for what a front end asked: frames, preview, and the
// clock held still or real; the trace and the pace are the host's to add.
RunSettings RunSettingsFor(const RunRequest& request);

// One saver on one output, a frame at a time. Every call into the saver is
// made in the saver's own context (kit/Context.h).
class SaverRun {
public:
    // clockAhead: seconds the saver's clock runs ahead of the run's, the whole
    // of it: one saver takes its output's ClockAhead(); a set of savers gives
    // each a clock of its own.
    SaverRun(BScreenSaver* saver, Output& output, const RunSettings& settings,
             int64_t clockAhead);
    ~SaverRun();
    SaverRun(const SaverRun&) = delete;
    SaverRun& operator=(const SaverRun&) = delete;

    // StartSaver on a view of the output's size; false with the reason.
    bool Start(std::string* error);
    // Polls the output, follows a resize, draws the next frame and presents
    // it. False when the run is to end: the user quit (Result() 0) or the
    // output failed (Result() and error say why).
    bool Step(std::string* error);
    // StopSaver, once, if it started.
    void Stop();

    // True once the frames asked for are drawn.
    bool Finished() const;
    // 0, or the exit status of a run that failed.
    int Result() const { return fResult; }
    // True when Step ended because the output went away (unplugged): a run
    // of several goes on without it.
    bool Left() const { return fLeft; }
    // How often the saver asks to be drawn, in microseconds; a host paced
    // from outside honours it itself.
    bigtime_t TickSize() const;

private:
    class Ticker {
    public:
        void Wait(bigtime_t tick);

    private:
        std::unique_ptr<Schedule> fSchedule;
    };

    // Polls the output and follows a resize; false when the run is to end
    // (Result() and error say why when the output failed).
    bool FollowOutput(std::string* error);

    BScreenSaver* fSaver;
    Output& fOutput;
    RunSettings fSettings;
    kit::SaverContext fContext;
    std::unique_ptr<BView> fView;
    Ticker fTicker;
    int64_t fFrame = 0;
    int fResult = 0;
    bool fLeft = false;
    bool fStarted = false;
};

// The saver's settings panel on a frame buffer, every call in a context of
// its own: the run's clock (ahead: seconds added, as for a saver), trace and
// retrace. Each host shows what Paint gives back its own way.
class PanelRun {
public:
    PanelRun(BScreenSaver* saver, kit::FrameBuffer& buffer, const RunSettings& settings,
             int64_t ahead = 0, kit::RetraceSource* retrace = nullptr);
    ~PanelRun();
    PanelRun(const PanelRun&) = delete;
    PanelRun& operator=(const PanelRun&) = delete;

    // StartConfig on a panel of the buffer's size.
    void Start();
    // Paints the panel; what changed in the buffer.
    kit::DirtyRegion Paint();
    // The buffer is now width x height: the panel follows (paint it again).
    void Resize(int32 width, int32 height);
    // StopConfig, once, if it started.
    void Stop();

private:
    BScreenSaver* fSaver;
    kit::FrameBuffer& fBuffer;
    kit::SaverContext fContext;
    std::unique_ptr<BView> fPanel;
    bool fStarted = false;
};

// 0 when the run ended as asked; otherwise the output's status (1, or 2 when
// the window it was given went away) with the reason in error.
int RunSaver(BScreenSaver* saver, Output& output, const RunSettings& settings,
             std::string* error);

// Shows the saver's settings panel: StartConfig, then the panel's children
// are painted, and painted again after every resize.
int RunConfig(BScreenSaver* saver, Output& output, const RunSettings& settings,
              std::string* error);

}  // namespace host
