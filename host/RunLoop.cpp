/*
 * Runs a saver, or its settings panel, as a loop on one output: poll for events, follow a resize,
 * draw, present. RunSaver draws each frame at the pace of the saver's tick, while RunConfig paints
 * at the start and after a resize. Both leave the decision to end to KeepGoing, and once their
 * loop is left they call the saver's stop method, whatever ended it.
 */
#include "host/RunLoop.h"

#include <time.h>

#include <memory>

#include "host/Pacer.h"
#include "kit/Trace.h"
#include "kit/ViewHost.h"

namespace host {

namespace {

// Honours the saver's tick size: Draw calls at least tick microseconds apart,
// on an absolute schedule.
class Ticker {
public:
    void Wait(bigtime_t tick)
    {
        // No pacing is asked for; clearing the schedule makes a later positive tick start afresh
        // from its own moment.
        if (tick <= 0) {
            fNext = 0;
            return;
        }
        long long now = MonotonicNanoseconds();
        // A lag of up to one tick is kept and made up; a longer one restarts the schedule at now.
        // With a tick of 20000 (20 ms), 15 ms late keeps it, 25 ms late restarts it.
        if (fNext == 0 || fNext < now - tick * 1000LL)
            fNext = now;
        timespec due = {time_t(fNext / 1000000000LL), long(fNext % 1000000000LL)};
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr);
        fNext += tick * 1000LL;
    }

private:
    long long fNext = 0;
};

bool Follow(const OutputEvents& events, Output& output, BView* view, bool canvas)
{
    if (!events.resized)
        return false;
    // The surface is resized before the view; if that fails the view keeps its old size and the
    // run goes on.
    if (canvas ? !output.ResizeCanvas(events.width, events.height)
               : !output.Target().Resize(events.width, events.height))
        return false;
    kit::ResizeTopView(view, events.width, events.height);
    return true;
}

// Polls the output and follows a resize. False when the run is to end, with
// result and error saying why (result stays 0 when the user quit).
bool KeepGoing(Output& output, BView* view, int* result, std::string* error, bool* resized,
               bool canvas)
{
    OutputEvents events = output.Poll();
    // Failure is tested before quit, so an output reporting both still passes on its status and
    // reason.
    if (events.failed) {
        *error = events.error;
        *result = events.status;
        return false;
    }
    if (events.quit)
        return false;
    *resized = Follow(events, output, view, canvas);
    return true;
}

// Ties the installed source to a scope, so the early return in RunSaver uninstalls it too.
struct RetraceInstall {
    explicit RetraceInstall(kit::RetraceSource* source) { kit::SetRetraceSource(source); }
    ~RetraceInstall() { kit::SetRetraceSource(nullptr); }
};

}  // namespace

int RunSaver(BScreenSaver* saver, Output& output, const RunSettings& settings,
             std::string* error)
{
    std::unique_ptr<BView> view(kit::MakeTopView(output.CanvasWidth(), output.CanvasHeight(),
                                                 "Quorvels", &output.Canvas()));
    RetraceInstall retrace(output.Retrace());

    kit::Trace* trace = kit::Trace::Active();
    if (trace != nullptr)
        trace->StartSaver(settings.preview);
    status_t status = saver->StartSaver(view.get(), settings.preview);
    if (trace != nullptr)
        trace->StartSaverResult(status);
    // A saver that refused to start is not sent StopSaver.
    if (status != B_OK) {
        *error = "the saver did not start (StartSaver returned " + std::to_string(status) + ")";
        return 1;
    }

    Ticker ticker;
    int result = 0;
    for (int64_t frame = 0; settings.frames < 0 || frame < settings.frames; frame++) {
        bool resized;
        if (!KeepGoing(output, view.get(), &result, error, &resized, true))
            break;

        // The tick is read anew each frame, so a saver may change its speed while running.
        ticker.Wait(saver->TickSize());
        // Frame numbers are 32-bit; a run long enough to wrap starts over.
        int32 number = int32(frame % 2147483648LL);
        if (trace != nullptr)
            trace->Draw(number, view->Bounds());
        saver->Draw(view.get(), number);
        if (!output.Present(output.TakeDirty(), error)) {
            result = 1;
            break;
        }
    }
    saver->StopSaver();
    return result;
}

int RunConfig(BScreenSaver* saver, Output& output, const RunSettings& settings,
              std::string* error)
{
    kit::CairoTarget& target = output.Target();
    std::unique_ptr<BView> panel(
        kit::MakeTopView(target.Width(), target.Height(), "Settings", &target));

    kit::Trace* trace = kit::Trace::Active();
    if (trace != nullptr)
        trace->StartConfig(panel->Bounds());
    saver->StartConfig(panel.get());

    bool paint = true;
    int result = 0;
    for (;;) {
        if (paint) {
            kit::PaintChildren(panel.get(), panel->Bounds());
            if (!output.Present(target.TakeDirty(), error)) {
                result = 1;
                break;
            }
            paint = false;
        }
        if (settings.once)
            break;
        // A resize sets paint, which skips the retrace wait below and repaints at once.
        if (!KeepGoing(output, panel.get(), &result, error, &paint, false))
            break;
        if (!paint && output.Retrace() != nullptr)
            output.Retrace()->Wait();
    }
    saver->StopConfig();
    return result;
}

}  // namespace host
