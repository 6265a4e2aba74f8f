#include "host/record/RecordingOutput.h"
#include "host/record/Recording.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace host {

RecordingOutput::RecordingOutput(std::unique_ptr<Output> inner, const record::ClipFormat& format,
                                 const RecordSettings& settings)
    : ForwardingOutput(std::move(inner)), fFormat(format), fSettings(settings)
{
}

RecordingOutput::~RecordingOutput()
{
    StopEncoder();
}

void RecordingOutput::StopEncoder()
{
    fQueue.Stop();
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
    // The recorder reads the frame buffer, so the saver must draw there.
    if (&Inner().Canvas() != static_cast<kit::DrawTarget*>(&Inner().Target())) {
        *error = "cannot record to '" + fSettings.path + "': this output does not draw into its frame buffer";
        return false;
    }

    record::ClipSettings clip;
    clip.width = fSettings.width > 0 ? fSettings.width : Inner().Target().Width();
    clip.height = fSettings.height > 0 ? fSettings.height : Inner().Target().Height();
    if (fFormat.evenSides) {
        clip.width &= ~1;
        clip.height &= ~1;
    }
    const double rate = Inner().FrameRate();
    clip.rate = rate > 0 ? rate : 60;
    clip.live = fSettings.live;
    const std::string what = "cannot record to '" + fSettings.path + "': ";
    if (clip.width < 2 || clip.height < 2) {
        *error = what + "a clip needs at least 2x2 pixels";
        return false;
    }
    fWriter = record::MakeClipWriter(fFormat, clip);
    std::string why;
    if (!fWriter->Begin(fFile.File(), &why)) {
        *error = what + why;
        return false;
    }
    fEncoder = std::thread([this] { Encode(); });
    return true;
}

void RecordingOutput::Encode()
{
    while (record::FrameQueue::Frame* frame = fQueue.Pop()) {
        record::FrameView view{frame->pixels.data(), frame->width, frame->height, frame->stride};
        std::string why;
        bool added = fWriter->Add(view, frame->index, &why);
        fQueue.Release(frame);
        if (!added) {
            {
                std::lock_guard<std::mutex> hold(fErrorLock);
                fError = "recording to '" + fSettings.path + "' failed: " + why;
            }
            fFailed = true;
            fQueue.Stop();
            return;
        }
    }
}

bool RecordingOutput::Failed(std::string* error)
{
    if (!fFailed)
        return false;
    std::lock_guard<std::mutex> hold(fErrorLock);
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
    kit::FrameBuffer& target = Inner().Target();
    const bool resized = target.Width() != fWidth || target.Height() != fHeight;
    fWidth = target.Width();
    fHeight = target.Height();
    for (Stale& stale : fStale) {
        stale.region.Include(dirty);
        stale.whole = stale.whole || resized;
    }
    const int64 frame = fPresented++;
    if (frame < fSettings.from)
        return true;

    record::FrameQueue::Frame* slot = fQueue.Acquire(!fSettings.live);
    if (slot == nullptr) {
        if (Failed(error))
            return false;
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

void RecordingOutput::Copy(record::FrameQueue::Frame* slot)
{
    kit::FrameBuffer& target = Inner().Target();
    const int32 width = target.Width(), height = target.Height();
    Stale& stale = fStale[slot->slot];
    if (slot->width != width || slot->height != height) {
        slot->width = width;
        slot->height = height;
        slot->stride = width * 4;
        slot->pixels.resize(size_t(slot->stride) * size_t(height));
        stale.whole = true;
    }
    kit::PixelBox all;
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
        const kit::PixelBox box = wanted.Within(width, height);
        if (!box.Empty())
            kit::CopyPixels(pixels, target.Stride(), box, slot->pixels.data(), slot->stride,
                            box.left, box.top);
    }
}

bool RecordingOutput::Close(std::string* error)
{
    fQueue.End();
    if (fEncoder.joinable())
        fEncoder.join();
    if (Failed(error))
        return false;
    if (fDropped > 0)
        std::fprintf(stderr, "%s: the recording dropped %lld of %lld frames\n",
                     fSettings.program.c_str(), static_cast<long long>(fDropped),
                     static_cast<long long>(fDropped + fRecorded));
    if (fRecorded == 0) {
        *error = "nothing recorded to '" + fSettings.path + "': the run ended before frame " +
                 std::to_string(fSettings.from);
        return false;
    }
    std::string why;
    if (!fWriter->Finish(&why)) {
        *error = "recording to '" + fSettings.path + "' failed: " + why;
        return false;
    }
    if (!Inner().Close(error))
        return false;
    return fFile.Commit(error);
}

std::unique_ptr<Output> MakeRecording(std::unique_ptr<Output> output, const Options& options,
                                      const char* program, std::string* error)
{
    record::ClipFormat format;
    if (!record::FormatFor(options.record, &format, error) || !record::CanWrite(format, error))
        return nullptr;
    if (format.evenSides && (options.recordWidth % 2 != 0 || options.recordHeight % 2 != 0)) {
        *error = "bad --record-size " + std::to_string(options.recordWidth) + "x" +
                 std::to_string(options.recordHeight) + ": " + format.name +
                 " needs an even width and height";
        return nullptr;
    }
    RecordSettings settings;
    settings.path = options.record;
    settings.width = options.recordWidth;
    settings.height = options.recordHeight;
    settings.from = options.recordFrom;
    settings.live = options.mode != Mode::Headless;
    settings.program = program;
    return std::make_unique<RecordingOutput>(std::move(output), format, settings);
}

}  // namespace host

// What the host looks up after loading this library.
extern "C" __attribute__((visibility("default"))) host::Output* quorvels_add_recording(
    host::Output* output, const host::Options* options, const char* program, std::string* error)
{
    return host::MakeRecording(std::unique_ptr<host::Output>(output), *options, program, error)
        .release();
}
