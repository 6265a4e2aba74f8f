// Clips through libavformat and libavcodec: H.264 in MP4, VP9 in WebM and
// animated PNG.
#include "host/record/AvSupport.h"
#include "host/record/GifClip.h"
#include "host/record/WebpClip.h"

extern "C" {
#include <libavutil/dict.h>
}

namespace host::record {

ClipWriter::~ClipWriter()
{
}

namespace {

class AvWriter final : public ClipWriter {
public:
    AvWriter(const ClipFormat& format, const ClipSettings& settings)
        : fFormat(format), fSettings(settings)
    {
    }
    ~AvWriter() override { av_frame_free(&fFrame); }

    bool Begin(std::FILE* file, std::string* error) override
    {
        av::StreamSettings stream;
        stream.muxer = fFormat.muxer;
        stream.encoder = fFormat.encoder;
        stream.width = fSettings.width;
        stream.height = fSettings.height;
        stream.rate = fSettings.rate;
        const bool live = fSettings.live;
        switch (fFormat.kind) {
        case Kind::Mp4:
            stream.pixels = AV_PIX_FMT_YUV420P;
            stream.tagBt709 = true;
            av_dict_set(&stream.codecOptions, "preset", live ? "superfast" : "medium", 0);
            av_dict_set(&stream.codecOptions, "crf", "18", 0);
            // Live: no frames held back for look-ahead (memory), and slices
            // on a few threads rather than a thread a frame.
            if (live) {
                av_dict_set(&stream.codecOptions, "tune", "zerolatency", 0);
                av_dict_set(&stream.codecOptions, "threads", "4", 0);
            }
            break;
        case Kind::Webm:
            stream.pixels = AV_PIX_FMT_YUV420P;
            stream.tagBt709 = true;
            av_dict_set(&stream.codecOptions, "b", "0", 0);
            av_dict_set(&stream.codecOptions, "crf", "30", 0);
            av_dict_set(&stream.codecOptions, "row-mt", "1", 0);
            av_dict_set(&stream.codecOptions, "deadline", live ? "realtime" : "good", 0);
            av_dict_set(&stream.codecOptions, "cpu-used", live ? "8" : "2", 0);
            // Rows and tile columns on every core (0: as many as there
            // are, up to libvpx's 16); live, a few, as for H.264.
            av_dict_set(&stream.codecOptions, "threads", live ? "4" : "0", 0);
            // Frames held for look-ahead (alternate reference frames) are
            // allocated up front: 25 at most, fewer as frames grow, so that
            // they hold about 128 MiB (none live, nor at the top sizes).
            av_dict_set_int(&stream.codecOptions, "lag-in-frames", live ? 0 : LookAhead(), 0);
            break;
        default:
            stream.pixels = AV_PIX_FMT_RGB24;
            // Loop for ever, as the other animated images do.
            av_dict_set(&stream.muxerOptions, "plays", "0", 0);
            break;
        }
        fBt709 = stream.tagBt709;
        fFrame = av::NewFrame(stream.pixels, fSettings.width, fSettings.height, error);
        if (fFrame == nullptr) {
            // Open takes the options over; without it they are ours to free.
            av_dict_free(&stream.codecOptions);
            av_dict_free(&stream.muxerOptions);
            return false;
        }
        return fStream.Open(file, stream, error);
    }

    bool Add(const FrameView& frame, int64_t index, std::string* error) override
    {
        if (!fScaler.Convert(frame, fFrame, fBt709, error))
            return false;
        fFrame->pts = index;
        return fStream.Send(fFrame, error);
    }

    bool Finish(const Progress&, std::string* error) override { return fStream.Close(error); }

private:
    int LookAhead() const
    {
        const int64_t frame = int64_t(fSettings.width) * fSettings.height * 3 / 2;
        const int64_t frames = (int64_t(128) << 20) / frame;
        return int(frames < 25 ? frames : 25);
    }

    ClipFormat fFormat;
    ClipSettings fSettings;
    bool fBt709 = false;
    av::Stream fStream;
    av::Scaler fScaler;
    AVFrame* fFrame = nullptr;
};

}  // namespace

std::unique_ptr<ClipWriter> MakeClipWriter(const ClipFormat& format, const ClipSettings& settings)
{
    av::QuietLibraries();
    switch (format.kind) {
    case Kind::Gif:
        return MakeGifWriter(settings);
    case Kind::Webp:
        return MakeWebpWriter(settings);
    default:
        return std::make_unique<AvWriter>(format, settings);
    }
}

}  // namespace host::record
