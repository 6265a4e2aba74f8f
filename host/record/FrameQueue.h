// Frames on their way from the run to the encoder thread: a fixed number of
// buffers, so memory stays bounded however far the encoder falls behind.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace host::record {

class FrameQueue {
public:
    struct Frame {
        std::vector<uint8_t> pixels;
        int32_t width = 0;
        int32_t height = 0;
        int32_t stride = 0;
        int64_t index = 0;
        int slot = 0;  // which of the buffers, 0 ... slots - 1
    };

    explicit FrameQueue(int slots);

    // A free buffer to fill. nullptr when none is free and wait is false, or
    // once Stop was called.
    Frame* Acquire(bool wait);
    // Filled: on to the encoder.
    void Push(Frame* frame);
    // The next filled buffer, waiting for one; nullptr once End was called
    // and all are taken, or once Stop was called.
    Frame* Pop();
    // Back to the free ones.
    void Release(Frame* frame);
    // No more frames will come.
    void End();
    // Give up: everyone waiting returns nullptr.
    void Stop();

private:
    std::mutex fLock;
    std::condition_variable fChanged;
    std::vector<std::unique_ptr<Frame>> fSlots;
    std::deque<Frame*> fFree;
    std::deque<Frame*> fFilled;
    bool fEnded = false;
    bool fStopped = false;
};

}  // namespace host::record
