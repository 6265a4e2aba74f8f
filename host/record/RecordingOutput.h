// Records what another output shows: every call is passed on, and after each
// Present a copy of the frame buffer goes through a bounded queue to an
// encoder thread. It never draws. A run at a display's pace drops frames
// (counted, and said once) when the encoder falls behind; a headless run
// waits for it instead.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "host/Options.h"
#include "host/ForwardingOutput.h"
#include "host/record/ClipFormat.h"
#include "host/record/ClipWriter.h"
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

class RecordingOutput final : public ForwardingOutput {
public:
    RecordingOutput(std::unique_ptr<Output> inner, const record::ClipFormat& format,
                    const RecordSettings& settings);
    // Without Close: the encoder stops and nothing is written.
    ~RecordingOutput() override;

    bool Open(std::string* error) override;
    bool Present(const kit::DirtyRegion& dirty, std::string* error) override;
    bool Close(std::string* error) override;

    static constexpr int kQueueSlots = 4;

private:
    void Encode();
    void Copy(record::FrameQueue::Frame* slot);
    bool Failed(std::string* error);
    void StopEncoder();

    record::ClipFormat fFormat;
    RecordSettings fSettings;
    files::AtomicFile fFile;
    std::unique_ptr<record::ClipWriter> fWriter;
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
    std::mutex fErrorLock;
    std::string fError;
    int64 fPresented = 0;
    int64 fRecorded = 0;
    int64 fDropped = 0;
};

}  // namespace host
