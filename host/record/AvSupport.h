// What the FFmpeg-based writers share: a muxed, encoded stream written to an
// open file, and a scaler from the frame buffer's pixels.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "host/record/ClipWriter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace host::record::av {

// The libraries' log lines, which would break one-line messages, are kept
// back; Describe tells the last error with the failure it explains.
void QuietLibraries();
std::string Describe(int code);

// The clip's time base: one tick a frame.
AVRational TimeBase(double rate);

struct StreamSettings {
    const char* muxer = "";
    const char* encoder = "";
    AVPixelFormat pixels = AV_PIX_FMT_NONE;
    int32_t width = 0;
    int32_t height = 0;
    double rate = 60;
    AVDictionary* codecOptions = nullptr;  // taken over
    AVDictionary* muxerOptions = nullptr;  // taken over
    bool tagBt709 = false;                 // YUV: say how to turn it back into RGB
};

class Stream {
public:
    Stream() = default;
    ~Stream();
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    bool Open(std::FILE* file, StreamSettings settings, std::string* error);
    AVCodecContext* Codec() { return fCodec; }
    // Encodes frame (pts in frames); nullptr drains the encoder.
    bool Send(AVFrame* frame, std::string* error);
    // Drains and writes the trailer.
    bool Close(std::string* error);

private:
    bool Receive(std::string* error);

    std::FILE* fFile = nullptr;
    AVIOContext* fIo = nullptr;
    AVFormatContext* fFormat = nullptr;
    AVCodecContext* fCodec = nullptr;
    AVStream* fStream = nullptr;
    AVPacket* fPacket = nullptr;
    bool fStarted = false;  // the header is written
    bool fEnded = false;    // and the trailer
};

// Frame-buffer pixels into a frame of another format and size. A source at
// most one pixel larger in a side is cropped rather than scaled.
class Scaler {
public:
    Scaler() = default;
    ~Scaler();
    Scaler(const Scaler&) = delete;
    Scaler& operator=(const Scaler&) = delete;

    // out must have its buffers (format, width, height set).
    bool Convert(const FrameView& in, AVFrame* out, bool bt709, std::string* error);

private:
    SwsContext* fContext = nullptr;
    int fSourceWidth = 0;
    int fSourceHeight = 0;
};

struct FrameDeleter {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using Frame = std::unique_ptr<AVFrame, FrameDeleter>;

// A frame with buffers of its own.
AVFrame* NewFrame(AVPixelFormat format, int width, int height, std::string* error);

}  // namespace host::record::av
