/*
 * Drives a saver frame by frame, or its settings panel, on an output. RunSaver starts a SaverRun
 * and steps it until the frame limit is reached or Step returns false; a step polls, waits out the
 * tick unless the host paces, draws and presents. RunConfig paints a PanelRun at the start and
 * again after a resize. Both runs enter their own SaverContext around the saver's start, draw and
 * stop calls, and report a failure as a status with the reason in error.
 */
#include "host/core/RunLoop.h"

#include <memory>

#include "host/core/Timing.h"
#include "kit/Trace.h"
#include "kit/ViewHost.h"

namespace host {

RunSettings RunSettingsFor(const RunRequest& request)
{
    RunSettings settings;
    settings.frames = request.frames;
    settings.preview = request.preview;
    // Tests whether a seed was given, not its value, so seed 0 still fixes the clock.
    if (request.seed)
        settings.clock = kit::ClockSetting::Fixed(*request.seed);
    return settings;
}

// Honours the saver's tick size: Draw calls at least tick microseconds apart,
// on an absolute schedule that starts again when the tick changes.
void SaverRun::Ticker::Wait(bigtime_t tick)
{
    // Without a tick there is no wait, and dropping the schedule makes a later positive tick start
    // afresh.
    if (tick <= 0) {
        fSchedule.reset();
        return;
    }
    // Ticks are microseconds and periods nanoseconds: a tick of 50000 needs a period of
    // 50,000,000.
    if (!fSchedule || fSchedule->Period() != tick * 1000LL)
        fSchedule = std::make_unique<Schedule>(tick * 1000LL, Schedule::Start::AtOnce);
    fSchedule->Wait();
}

namespace {

// A resize the output asks for reaches the canvas and the saver's views.
void Follow(const OutputEvents& events, Output& output, BView* view)
{
    // The views change only if the canvas did, so a failed resize leaves both at the old size.
    if (events.resized && output.ResizeCanvas(events.width, events.height))
        kit::ResizeTopView(view, events.width, events.height);
}

// A saver's own clock, generator, trace and retrace, from the run's
// settings: the saver's and the panel's alike.
void Prepare(kit::SaverContext& context, const RunSettings& settings, int64_t clockAhead,
             kit::RetraceSource* retrace)
{
    context.clock = settings.clock;
    // Added to the offset already in the settings, which it must not replace.
    context.clock.offset += clockAhead;
    context.trace = settings.trace;
    context.retrace = retrace;
}

}  // namespace

SaverRun::SaverRun(BScreenSaver* saver, Output& output, const RunSettings& settings,
                   int64_t clockAhead)
    : fSaver(saver), fOutput(output), fSettings(settings)
{
    // Where the host paces, WaitForRetrace is traced and returns at once.
    Prepare(fContext, settings, clockAhead, settings.hostPaced ? nullptr : output.Retrace());
}

SaverRun::~SaverRun()
{
    // Runs before the members are destroyed, so StopSaver is called while the saver's view still
    // exists.
    Stop();
}

bool SaverRun::Start(std::string* error)
{
    kit::ContextScope scope(fContext);
    fView.reset(kit::MakeTopView(fOutput.CanvasWidth(), fOutput.CanvasHeight(), "Quorvels",
                                 &fOutput.Canvas()));
    kit::Trace* trace = fContext.trace;
    if (trace != nullptr)
        trace->StartSaver(fSettings.preview);
    status_t status = fSaver->StartSaver(fView.get(), fSettings.preview);
    if (trace != nullptr)
        trace->StartSaverResult(status);
    if (status != B_OK) {
        *error = "the saver did not start (StartSaver returned " + std::to_string(status) + ")";
        fResult = 1;
        return false;
    }
    // Set only on success, so Stop never calls StopSaver on a saver that refused to start.
    fStarted = true;
    return true;
}

bool SaverRun::Step(std::string* error)
{
    // A resize reaches the saver's views too.
    kit::ContextScope scope(fContext);
    // Polling comes first, so a quit ends the run without another frame and a new size applies to
    // the frame about to be drawn.
    if (!FollowOutput(error))
        return false;

    if (!fSettings.hostPaced)
        fTicker.Wait(fSaver->TickSize());
    // Frame numbers are 32-bit; a run long enough to wrap starts over.
    int32 number = int32(fFrame % 2147483648LL);
    // The full 64-bit count goes on when the number passed to Draw wraps from 2147483647 to 0, so
    // Finished is not affected.
    fFrame++;
    kit::Trace* trace = fContext.trace;
    if (trace != nullptr)
        trace->Draw(number, fView->Bounds());
    fSaver->Draw(fView.get(), number);
    if (!fOutput.Present(fOutput.TakeDirty(), error)) {
        fResult = 1;
        return false;
    }
    return true;
}

bool SaverRun::FollowOutput(std::string* error)
{
    const OutputEvents events = fOutput.Poll();
    // Tested before quit, so an output reporting both still yields its failure status.
    if (events.failed) {
        *error = events.error;
        fResult = events.status;
        return false;
    }
    if (events.quit || events.left) {
        // fResult stays 0 for a quit and for an output that left; fLeft tells the two apart.
        fLeft = events.left;
        return false;
    }
    Follow(events, fOutput, fView.get());
    return true;
}

void SaverRun::Stop()
{
    kit::ContextScope scope(fContext);
    if (fStarted)
        fSaver->StopSaver();
    fStarted = false;
}

bigtime_t SaverRun::TickSize() const
{
    return fSaver->TickSize();
}

bool SaverRun::Finished() const
{
    // A limit of 0 is met before the first step: the saver is started and stopped but never drawn.
    return fSettings.frames >= 0 && fFrame >= fSettings.frames;
}

int RunSaver(BScreenSaver* saver, Output& output, const RunSettings& settings,
             std::string* error)
{
    SaverRun run(saver, output, settings, output.ClockAhead());
    if (run.Start(error)) {
        while (!run.Finished() && run.Step(error)) {
        }
    }
    run.Stop();
    return run.Result();
}

PanelRun::PanelRun(BScreenSaver* saver, kit::FrameBuffer& buffer, const RunSettings& settings,
                   int64_t ahead, kit::RetraceSource* retrace)
    : fSaver(saver), fBuffer(buffer)
{
    Prepare(fContext, settings, ahead, retrace);
}

PanelRun::~PanelRun()
{
    // StopConfig needs the panel alive, so the views go only afterwards, still inside the saver's
    // context.
    Stop();
    kit::ContextScope scope(fContext);
    fPanel.reset();
}

void PanelRun::Start()
{
    kit::ContextScope scope(fContext);
    fPanel.reset(kit::MakeTopView(fBuffer.Width(), fBuffer.Height(), "Settings", &fBuffer));
    if (fContext.trace != nullptr)
        fContext.trace->StartConfig(fPanel->Bounds());
    fSaver->StartConfig(fPanel.get());
    fStarted = true;
}

kit::DirtyRegion PanelRun::Paint()
{
    kit::ContextScope scope(fContext);
    kit::PaintChildren(fPanel.get(), fPanel->Bounds());
    return fBuffer.TakeDirty();
}

void PanelRun::Resize(int32 width, int32 height)
{
    kit::ContextScope scope(fContext);
    kit::ResizeTopView(fPanel.get(), width, height);
}

void PanelRun::Stop()
{
    if (!fStarted)
        return;
    // Cleared before the call, so the destructor's Stop does nothing after an explicit one.
    fStarted = false;
    kit::ContextScope scope(fContext);
    fSaver->StopConfig();
}

int RunConfig(BScreenSaver* saver, Output& output, const RunSettings& settings,
              std::string* error)
{
    PanelRun panel(saver, output.Buffer(), settings, output.ClockAhead(),
                   settings.hostPaced ? nullptr : output.Retrace());
    panel.Start();

    bool paint = true;
    int result = 0;
    for (;;) {
        if (paint) {
            if (!output.Present(panel.Paint(), error)) {
                result = 1;
                break;
            }
            paint = false;
        }
        if (settings.once)
            break;
        OutputEvents events = output.Poll();
        if (events.failed) {
            *error = events.error;
            result = events.status;
            break;
        }
        if (events.quit || events.left)
            break;
        // The buffer is resized first; if that fails, the panel keeps its size and is not
        // repainted.
        if (events.resized && output.Buffer().Resize(events.width, events.height)) {
            panel.Resize(events.width, events.height);
            paint = true;
        }
        // After a resize the wait is skipped, so the repaint happens at once.
        if (!paint && output.Retrace() != nullptr)
            output.Retrace()->Wait();
    }
    panel.Stop();
    return result;
}

}  // namespace host
