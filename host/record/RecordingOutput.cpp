/*
 * Copies each presented frame into a queue slot and lets a second thread feed the slots to the
 * clip library. Open claims the file, begins the clip and starts the thread; Present forwards the
 * frame, then fills and pushes a slot; Encode pops slots until the queue ends; Finish ends the
 * queue, waits for the thread and commits the file. fLock guards the error text and the finishing
 * state the two threads share, while fFailed and fClosing are atomics read without it. A live run
 * may also be finished by Rescue, which works without the main thread.
 */
#include "host/record/RecordingOutput.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "host/linux/Signals.h"
#include "tools/Values.h"

namespace host {

namespace {

const auto kQuietFinish = std::chrono::seconds(1);  // finishing faster than this shows nothing
const auto kRedraw = std::chrono::milliseconds(100);

std::string Size(int64 width, int64 height)
{
    return std::to_string(width) + "x" + std::to_string(height);
}

}  // namespace

// The sides are 64-bit, so the product of two 32-bit sides cannot overflow in the area test. The
// caller puts its own prefix before the reason.
bool ClipSizeFits(const quorvels_clip_format& format, int64 width, int64 height,
                  std::string* error)
{
    if (width < 2 || height < 2) {
        *error = "a clip needs at least 2x2 pixels, not " + Size(width, height);
        return false;
    }
    if (width > format.max_side || height > format.max_side) {
        *error = Size(width, height) + " is too large for " + format.name + " (at most " +
                 std::to_string(format.max_side) + " pixels on a side)";
        return false;
    }
    if (width * height > format.max_pixels) {
        *error = Size(width, height) + " is too large for " + format.name + " (at most " +
                 std::to_string(format.max_pixels) + " pixels in all)";
        return false;
    }
    return true;
}

RecordingOutput::RecordingOutput(std::unique_ptr<Output> inner,
                                 const quorvels_clip_library& library,
                                 const quorvels_clip_format& format, const RecordSettings& settings)
    : ForwardingOutput(std::move(inner)), fLibrary(library), fFormat(format), fSettings(settings)
{
}

// The rescue is withdrawn first, as it holds a pointer to this object. The encoder thread is
// joined before the clip is freed, because it uses fClip until it ends.
RecordingOutput::~RecordingOutput()
{
    if (fSettings.live)
        RescueOverdueStop(nullptr, nullptr);
    StopEncoder();
    if (fClip != nullptr)
        fLibrary.free(fClip);
}

void RecordingOutput::StopEncoder()
{
    fQueue.Stop();
    // Not joinable when Open failed before starting the thread, or when Finish has already joined
    // it.
    if (fEncoder.joinable())
        fEncoder.join();
}

bool RecordingOutput::Open(std::string* error)
{
    // Claimed first, so that a path that cannot be written fails before a
    // window opens.
    if (!fFile.Open(fSettings.path, error))
        return false;
    if (!Inner().Open(error))
        return false;
    const std::string what = "cannot record to '" + rsrc::Printable(fSettings.path) + "': ";
    // The recorder reads the frame buffer, so the saver must draw there.
    if (&Inner().Canvas() != static_cast<kit::DrawTarget*>(&Inner().Buffer())) {
        *error = what + "this output does not draw into its frame buffer";
        return false;
    }

    quorvels_clip_settings clip = {};
    const kit::FrameBuffer& view = Inner().Buffer();
    // A requested size wins, otherwise the view's size now that the inner output is open. With a
    // format that needs even sides, a view 1367 wide gives a clip 1366 wide.
    clip.width = ClipSide(fFormat, fSettings.width > 0 ? fSettings.width : view.Width());
    clip.height = ClipSide(fFormat, fSettings.height > 0 ? fSettings.height : view.Height());
    const double rate = Inner().FrameRate();
    // An output that reports no positive rate is recorded as 60 frames a second, since the clip's
    // timing needs one.
    clip.rate = rate > 0 ? rate : 60;
    clip.live = fSettings.live;
    std::string why;
    if (!ClipSizeFits(fFormat, clip.width, clip.height, &why)) {
        *error = what + why;
        return false;
    }
    char reason[512];
    fClip = fLibrary.begin(fSettings.path.c_str(), &clip, fFile.File(), reason, sizeof reason);
    if (fClip == nullptr) {
        *error = what + reason;
        return false;
    }
    // Started after the last step that can fail, so a failed Open leaves no thread behind.
    fEncoder = std::thread([this] { Encode(); });
    // A headless run's clip goes with a stop anyway.
    if (fSettings.live)
        RescueOverdueStop(&RecordingOutput::Rescue, this);
    return true;
}

// Finishes the clip without closing the inner output, which may be what holds the main thread. It
// leaves through _exit, as exit handlers and static destructors could touch things that thread
// still uses.
void RecordingOutput::Rescue(void* self)
{
    auto* recording = static_cast<RecordingOutput*>(self);
    std::string error;
    if (!recording->Finish(false, &error)) {
        if (!error.empty())
            std::fprintf(stderr, "%s: %s\n", recording->fSettings.program.c_str(), error.c_str());
        _exit(1);
    }
    _exit(StopStatus());
}

// The text is stored before fFailed is set, so whoever sees the flag finds the reason complete.
// Stopping the queue comes last: a Present that gets no slot because of it then finds the failure
// instead of counting a dropped frame.
void RecordingOutput::Fail(const std::string& why)
{
    {
        std::lock_guard<std::mutex> hold(fLock);
        fError = "recording to '" + rsrc::Printable(fSettings.path) + "' failed: " + why;
    }
    fFailed = true;
    fQueue.Stop();
}

// Runs on the encoder thread until Pop returns null, then finishes the clip if Finish asked for
// it. After a bare Stop from the destructor fFinishing is still false, and the clip is left
// unfinished.
void RecordingOutput::Encode()
{
    // Stops are the main thread's to handle; here they would only cut a
    // write to a slow FIFO short.
    BlockStopSignals();
    char reason[512];
    while (record::FrameQueue::Frame* frame = fQueue.Pop()) {
        quorvels_clip_frame view = {frame->pixels.data(), frame->width, frame->height,
                                    frame->stride};
        const bool added = fLibrary.add(fClip, &view, frame->index, reason, sizeof reason) != 0;
        // Released only after add, which reads the slot's pixels through view, but before the
        // result is tested, so a failed frame gives its slot back too.
        fQueue.Release(frame);
        if (!added) {
            Fail(reason);
            break;
        }
    }
    bool finishing;
    {
        std::lock_guard<std::mutex> hold(fLock);
        finishing = fFinishing && !fFailed;
    }
    if (finishing) {
        // Captures nothing, so that it converts to the plain function pointer the C table takes;
        // the object comes through context.
        auto told = [](void* context, int64_t done, int64_t total) {
            auto* self = static_cast<RecordingOutput*>(context);
            std::lock_guard<std::mutex> hold(self->fLock);
            self->fFinishDone = done;
            self->fFinishTotal = total;
        };
        if (fLibrary.finish(fClip, told, this, reason, sizeof reason) == 0)
            Fail(reason);
    }
    {
        // Reached on every path, failures included, because WaitForEncoder loops until this is
        // set.
        std::lock_guard<std::mutex> hold(fLock);
        fFinished = true;
    }
    fEncoderDone.notify_all();
}

// The atomic flag is tested first, so a healthy run takes no lock for this on each frame.
bool RecordingOutput::Failed(std::string* error)
{
    if (!fFailed)
        return false;
    std::lock_guard<std::mutex> hold(fLock);
    *error = fError;
    return true;
}

bool RecordingOutput::Present(const kit::DirtyRegion& dirty, std::string* error)
{
    if (!Inner().Present(dirty, error))
        return false;
    if (Failed(error))
        return false;
    // A resize moves pixels without drawing them.
    kit::FrameBuffer& target = Inner().Buffer();
    const bool resized = target.Width() != fWidth || target.Height() != fHeight;
    fWidth = target.Width();
    fHeight = target.Height();
    // Every slot collects the change, not just the one about to be filled. A slot last filled at
    // frame 10 and used again at frame 13 needs what changed in 11, 12 and 13.
    for (Stale& stale : fStale) {
        stale.region.Include(dirty);
        stale.whole = stale.whole || resized;
    }
    // Counted even when the frame is skipped or dropped. With from at 10, frames 0 to 9 are passed
    // over and frame 10 gets index 0.
    const int64 frame = fPresented++;
    if (frame < fSettings.from || fClosing)
        return true;

    // A headless run waits for a free slot; a live one gets nullptr when there is none.
    record::FrameQueue::Frame* slot = fQueue.Acquire(!fSettings.live);
    if (slot == nullptr) {
        if (Failed(error))
            return false;
        // The stale regions stay as they are, so the next copy makes up for the dropped frame. Its
        // index stays unused: after 6 comes 8 if 7 was dropped, which keeps later frames at their
        // right time.
        if (fDropped++ == 0)
            std::fprintf(stderr, "%s: the recording cannot keep up; dropping frames\n",
                         fSettings.program.c_str());
        return true;
    }
    slot->index = frame - fSettings.from;
    Copy(slot);
    fQueue.Push(slot);
    fRecorded++;
    return true;
}

// Brings one slot up to date with the frame buffer, copying only what changed since that slot was
// last filled, then clears that slot's record alone.
void RecordingOutput::Copy(record::FrameQueue::Frame* slot)
{
    kit::FrameBuffer& target = Inner().Buffer();
    const int32 width = target.Width(), height = target.Height();
    Stale& stale = fStale[slot->slot];
    // The slot's old pixels were laid out for another stride and mean nothing at the new size, so
    // the whole frame is copied. At 1920x1080 the stride is 7680 and the buffer 8294400 bytes.
    if (slot->width != width || slot->height != height) {
        slot->width = width;
        slot->height = height;
        slot->stride = width * 4;
        slot->pixels.resize(size_t(slot->stride) * size_t(height));
        stale.whole = true;
    }
    kit::PixelBox all;
    // The box's edges are inclusive: a width of 1920 ends at 1919.
    all.right = width - 1;
    all.bottom = height - 1;
    kit::DirtyRegion region;
    if (stale.whole)
        region.Include(all);
    else
        region = stale.region;
    stale.region.Clear();
    stale.whole = false;

    const unsigned char* pixels = target.Data();
    for (const kit::PixelBox& wanted : region) {
        // Clipped because a region collected over several frames may reach past a buffer that has
        // since shrunk.
        const kit::PixelBox box = wanted.Within(width, height);
        if (!box.Empty())
            kit::CopyPixels(pixels, target.Stride(), box, slot->pixels.data(), slot->stride,
                            box.left, box.top);
    }
}

void RecordingOutput::WaitForEncoder()
{
    // A long finish (a GIF's second pass, a slow reader) shows how far it is
    // on a terminal, on one line wiped at the end.
    const bool terminal = isatty(STDERR_FILENO) == 1;
    const auto start = std::chrono::steady_clock::now();
    bool shown = false;
    std::unique_lock<std::mutex> hold(fLock);
    while (!fFinished) {
        // The wait gives up fLock, which the encoder needs to report progress and to set
        // fFinished. The timeout redraws the line even though progress itself notifies nobody.
        fEncoderDone.wait_for(hold, kRedraw);
        if (fFinished || !terminal || std::chrono::steady_clock::now() - start < kQuietFinish)
            continue;
        std::string line = fSettings.program + ": finishing '" + rsrc::Printable(fSettings.path) + "'";
        if (fFinishTotal > 0)
            line += ": " + std::to_string(fFinishDone) + "/" + std::to_string(fFinishTotal) +
                    " frames";
        std::fprintf(stderr, "\r%s\033[K", line.c_str());
        std::fflush(stderr);
        shown = true;
    }
    if (shown) {
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
    }
}

bool RecordingOutput::Finish(bool closeInner, std::string* error)
{
    // Once: a rescue and the main thread, unblocked at last, may both come.
    if (fClosing.exchange(true)) {
        for (;;)
            pause();  // the other ends the process
    }
    // The run is over: a stop now can only mean the clip is not wanted.
    AbandonOnStop(fSettings.program + ": stopped while finishing '" +
                  rsrc::Printable(fSettings.path) + "': the clip is abandoned");
    // A destructor, so that KeepOnStop runs on every return below, the early ones included.
    struct Restore {
        ~Restore() { KeepOnStop(); }
    } restore;
    {
        std::lock_guard<std::mutex> hold(fLock);
        // Set before the queue ends: the encoder reads it as soon as Pop returns null, and would
        // otherwise skip finishing. With no frames recorded there is no clip to finish.
        fFinishing = fRecorded > 0;
    }
    fQueue.End();
    // A window goes as soon as the run ends; a headless run's own files
    // wait for the clip, so that a failed clip leaves none of them.
    bool innerClosed = true;
    std::string innerError;
    if (closeInner && fSettings.live)
        innerClosed = Inner().Close(&innerError);
    if (fEncoder.joinable()) {
        WaitForEncoder();
        fEncoder.join();
    }
    // Asked only after the join, so that a failure in the library's finish step is seen as well.
    if (Failed(error))
        return false;
    // With 97 frames recorded and 3 dropped this says 3 of 100; frames before the starting one
    // count in neither.
    if (fDropped > 0)
        std::fprintf(stderr, "%s: the recording dropped %lld of %lld frames\n",
                     fSettings.program.c_str(), static_cast<long long>(fDropped),
                     static_cast<long long>(fDropped + fRecorded));
    if (fRecorded == 0) {
        *error = "nothing recorded to '" + rsrc::Printable(fSettings.path) +
                 "': the run ended before frame " + std::to_string(fSettings.from);
        return false;
    }
    if (closeInner && !fSettings.live)
        innerClosed = Inner().Close(&innerError);
    // A window's close error, held back while the clip was finishing, is reported here, and the
    // file is then not committed.
    if (!innerClosed) {
        *error = innerError;
        return false;
    }
    // Last of all, so the clip takes its place only once encoding and any requested close have
    // succeeded.
    return fFile.Commit(error);
}

bool RecordingOutput::Close(std::string* error)
{
    return Finish(true, error);
}

bool RecordingOutput::Keep(std::string* error)
{
    return Finish(false, error);
}

}  // namespace host
