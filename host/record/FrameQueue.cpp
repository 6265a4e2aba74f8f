/*
 * Passes a fixed set of buffers round in a circle: Acquire takes a free one, Push queues it
 * filled, Pop hands it out in order and Release frees it again. One lock guards both queues and
 * the two flags, and a single condition wakes both sides.
 */
#include "host/record/FrameQueue.h"

namespace host::record {

FrameQueue::FrameQueue(int slots)
{
    for (int i = 0; i < slots; i++) {
        fSlots.push_back(std::make_unique<Frame>());
        fSlots.back()->slot = i;
        fFree.push_back(fSlots.back().get());
    }
}

FrameQueue::Frame* FrameQueue::Acquire(bool wait)
{
    std::unique_lock<std::mutex> hold(fLock);
    if (wait)
        fChanged.wait(hold, [&] { return fStopped || !fFree.empty(); });
    // Stop wins even when buffers are free.
    if (fStopped || fFree.empty())
        return nullptr;
    Frame* frame = fFree.front();
    fFree.pop_front();
    return frame;
}

void FrameQueue::Push(Frame* frame)
{
    {
        std::lock_guard<std::mutex> hold(fLock);
        fFilled.push_back(frame);
    }
    // Both sides wait on this condition, so waking just one thread could pick one that cannot go
    // on.
    fChanged.notify_all();
}

FrameQueue::Frame* FrameQueue::Pop()
{
    std::unique_lock<std::mutex> hold(fLock);
    fChanged.wait(hold, [&] { return fStopped || fEnded || !fFilled.empty(); });
    // After End the frames still queued come out first; after Stop they stay behind.
    if (fStopped || fFilled.empty())
        return nullptr;
    Frame* frame = fFilled.front();
    fFilled.pop_front();
    return frame;
}

void FrameQueue::Release(Frame* frame)
{
    {
        std::lock_guard<std::mutex> hold(fLock);
        fFree.push_back(frame);
    }
    fChanged.notify_all();
}

void FrameQueue::End()
{
    {
        std::lock_guard<std::mutex> hold(fLock);
        fEnded = true;
    }
    fChanged.notify_all();
}

void FrameQueue::Stop()
{
    {
        std::lock_guard<std::mutex> hold(fLock);
        fStopped = true;
    }
    fChanged.notify_all();
}

}  // namespace host::record
