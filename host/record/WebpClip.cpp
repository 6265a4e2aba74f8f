#include "host/record/WebpClip.h"

#include <malloc.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>

#include <webp/encode.h>
#include <webp/mux.h>

#include "host/record/AvSupport.h"
#include "tools/Values.h"

namespace host::record {

namespace {

class WebpWriter final : public ClipWriter {
public:
    explicit WebpWriter(const ClipSettings& settings) : fSettings(settings) {}
    // Also covers a Begin that failed half way: either pointer may still be null, and
    // av_frame_free accepts that. The FILE is not closed here.
    ~WebpWriter() override
    {
        if (fEncoder != nullptr)
            WebPAnimEncoderDelete(fEncoder);
        av_frame_free(&fFrame);
    }

    bool Begin(std::FILE* file, std::string* error) override
    {
        fFile = file;
        WebPAnimEncoderOptions options;
        if (!WebPAnimEncoderOptionsInit(&options) || !WebPConfigInit(&fConfig)) {
            *error = "libwebp does not match the version built against";
            return false;
        }
        options.anim_params.loop_count = 0;  // for ever
        fConfig.lossless = 1;
        // Lossless quality is effort: less when frames come at a display's pace.
        fConfig.quality = fSettings.live ? 0 : 50;
        fConfig.method = fSettings.live ? 0 : 4;
        // What parallel work libwebp offers: its candidate encodings of a
        // frame side by side.
        fConfig.thread_level = 1;
        KeepWorkingMemory();
        fEncoder = WebPValidateConfig(&fConfig)
                       ? WebPAnimEncoderNew(fSettings.width, fSettings.height, &options)
                       : nullptr;
        if (fEncoder == nullptr) {
            *error = "cannot start the WebP encoder at " + std::to_string(fSettings.width) + "x" +
                     std::to_string(fSettings.height);
            return false;
        }
        fFrame = av::NewFrame(AV_PIX_FMT_RGB32, fSettings.width, fSettings.height, error);
        return fFrame != nullptr;
    }

    bool Add(const FrameView& frame, int64_t index, std::string* error) override
    {
        WebPPicture picture;
        WebPPictureInit(&picture);
        picture.use_argb = 1;
        picture.width = fSettings.width;
        picture.height = fSettings.height;
        // The frame buffer's words are what libwebp reads: at the clip's
        // size it is read in place (the encoder copies what it keeps).
        if (frame.width == fSettings.width && frame.height == fSettings.height &&
            frame.stride % 4 == 0) {
            picture.argb = reinterpret_cast<uint32_t*>(const_cast<uint8_t*>(frame.pixels));
            picture.argb_stride = frame.stride / 4;
        } else {
            if (!fScaler.Convert(frame, fFrame, false, error))
                return false;
            picture.argb = reinterpret_cast<uint32_t*>(fFrame->data[0]);
            picture.argb_stride = fFrame->linesize[0] / 4;
        }
        if (!WebPAnimEncoderAdd(fEncoder, &picture, Milliseconds(index), &fConfig)) {
            *error = "WebP encoding failed: " + rsrc::Printable(WebPAnimEncoderGetError(fEncoder));
            return false;
        }
        fLast = index;
        return true;
    }

    bool Finish(const Progress&, std::string* error) override
    {
        WebPData data;
        WebPDataInit(&data);
        bool ok = WebPAnimEncoderAdd(fEncoder, nullptr, Milliseconds(fLast + 1), nullptr) &&
                  WebPAnimEncoderAssemble(fEncoder, &data);
        if (!ok) {
            *error = "WebP encoding failed: " + rsrc::Printable(WebPAnimEncoderGetError(fEncoder));
            return false;
        }
        // Flushed here, so that a full disk is told as the clip's failure.
        ok = std::fwrite(data.bytes, 1, data.size, fFile) == data.size && std::fflush(fFile) == 0;
        const int code = errno;
        WebPDataClear(&data);
        if (!ok)
            *error = std::string("writing failed: ") + std::strerror(code);
        return ok;
    }

private:
    // libwebp allocates and frees several frame-sized buffers a frame. On
    // the encoder thread (a malloc arena of its own) glibc hands that memory
    // back each time and the next frame faults it in again: a tenth of the
    // encoding time at 1080p. Keep it: buffers up to glibc's largest
    // threshold come from the heap, which is trimmed only past 256 MiB free.
    static void KeepWorkingMemory()
    {
#ifdef __GLIBC__
        mallopt(M_MMAP_THRESHOLD, 32 << 20);
        mallopt(M_TRIM_THRESHOLD, 256 << 20);
#endif
    }

    // Each time is rounded from the index itself, so errors do not add up: at rate 60, indexes 1,
    // 2 and 3 give 17, 33 and 50 ms.
    int Milliseconds(int64_t index) const
    {
        return int(std::llround(double(index) * 1000.0 / fSettings.rate));
    }

    ClipSettings fSettings;
    std::FILE* fFile = nullptr;
    WebPAnimEncoder* fEncoder = nullptr;
    WebPConfig fConfig;
    AVFrame* fFrame = nullptr;
    av::Scaler fScaler;
    int64_t fLast = -1;
};

}  // namespace

std::unique_ptr<ClipWriter> MakeWebpWriter(const ClipSettings& settings)
{
    return std::make_unique<WebpWriter>(settings);
}

}  // namespace host::record
