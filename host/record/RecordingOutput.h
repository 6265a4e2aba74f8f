// Records what another output shows: every call is passed on, and after each
// Present a copy of the frame buffer goes through a bounded queue to an
// encoder thread, which hands it to the recorder library. It never draws. A
// run at a display's pace drops frames (counted, and said once) when the
// encoder falls behind; a headless run waits for it instead.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "host/core/ForwardingOutput.h"
#include "host/record/ClipLibrary.h"
#include "host/record/FrameQueue.h"
#include "tools/AtomicFile.h"

namespace host {

struct RecordSettings {
    std::string path;
    int32 width = 0;   // 0: the view's size when the run starts
    int32 height = 0;
    int64 from = 0;    // frames before this one are not recorded
    bool live = false; // at a display's pace: drop rather than wait
    std::string program;  // names the warnings
};

// A side of the view as the clip takes it: rounded down to even where the
// format needs even sides.
inline int32 ClipSide(const quorvels_clip_format& format, int32 side)
{
    return format.even_sides ? side & ~1 : side;
}

// A clip size the format cannot take, or one under 2x2: false with the
// reason ("WxH is too large for FORMAT (at most ...)"), for the caller to
// put after its "cannot record to" line.
bool ClipSizeFits(const quorvels_clip_format& format, int64 width, int64 height,
                  std::string* error);

class RecordingOutput final : public ForwardingOutput {
public:
    RecordingOutput(std::unique_ptr<Output> inner, const quorvels_clip_library& library,
                    const quorvels_clip_format& format, const RecordSettings& settings);
    // Without Close or Keep: the encoder stops and nothing is written.
    ~RecordingOutput() override;

    bool Open(std::string* error) override;
    bool Present(const kit::DirtyRegion& dirty, std::string* error) override;
    // Finishes the clip (a stop from here on abandons it), closes the output
    // it wraps and puts the clip in place.
    bool Close(std::string* error) override;
    // After the output it wraps failed (a display lost): the clip of what
    // was recorded up to then, without closing that output. False when
    // there is nothing to keep (or it cannot be finished), with a reason.
    bool Keep(std::string* error);
    int64 Recorded() const { return fRecorded; }
    // The encoder failed (and the run was told why).
    bool HasFailed() const { return fFailed; }

    static constexpr int kQueueSlots = 4;

private:
    void Encode();
    void Copy(record::FrameQueue::Frame* slot);
    bool Failed(std::string* error);
    void StopEncoder();
    void Fail(const std::string& why);
    bool Finish(bool closeInner, std::string* error);
    // A stop the run could not follow within its second (a display that
    // stopped answering holds the main thread): the clip is finished here.
    static void Rescue(void* self);
    void WaitForEncoder();

    const quorvels_clip_library& fLibrary;
    quorvels_clip_format fFormat;
    RecordSettings fSettings;
    files::AtomicFile fFile;
    quorvels_clip* fClip = nullptr;
    record::FrameQueue fQueue{kQueueSlots};
    // What changed in the frame buffer since each buffer was last filled:
    // only that is copied, as a whole frame would cost the run a few
    // milliseconds a frame at full HD.
    struct Stale {
        kit::DirtyRegion region;
        bool whole = true;
    };
    Stale fStale[kQueueSlots];
    int32 fWidth = 0;
    int32 fHeight = 0;
    std::thread fEncoder;
    std::atomic<bool> fFailed{false};
    std::atomic<bool> fClosing{false};  // Close, Keep or a rescue has begun
    std::mutex fLock;  // guards what follows
    std::condition_variable fEncoderDone;
    std::string fError;
    bool fFinishing = false;  // the encoder finishes the clip after the last frame
    bool fFinished = false;
    int64 fFinishDone = 0;
    int64 fFinishTotal = 0;
    int64 fPresented = 0;
    int64 fRecorded = 0;
    int64 fDropped = 0;
};

}  // namespace host
