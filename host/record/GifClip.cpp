#include "host/record/GifClip.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "host/record/AvSupport.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
}

namespace host::record {

namespace {

// GIF counts time in hundredths of a second, and readers show frames shorter
// than two of them for a tenth: faster clips would crawl.
const double kFastest = 50;

struct GraphDeleter {
    void operator()(AVFilterGraph* graph) const { avfilter_graph_free(&graph); }
};
using Graph = std::unique_ptr<AVFilterGraph, GraphDeleter>;

struct FrameDeleter {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using Frame = std::unique_ptr<AVFrame, FrameDeleter>;

AVFilterContext* AddFilter(AVFilterGraph* graph, const char* filter, const char* name,
                           const std::string& arguments, std::string* error)
{
    AVFilterContext* context = nullptr;
    int status = avfilter_graph_create_filter(&context, avfilter_get_by_name(filter), name,
                                              arguments.empty() ? nullptr : arguments.c_str(),
                                              nullptr, graph);
    if (status < 0) {
        *error = std::string("cannot set up the ") + filter + " filter: " + av::Describe(status);
        return nullptr;
    }
    return context;
}

std::string SourceArguments(int width, int height, AVRational timeBase)
{
    return "video_size=" + std::to_string(width) + "x" + std::to_string(height) +
           ":pix_fmt=" + std::to_string(int(AV_PIX_FMT_RGB32)) +
           ":time_base=" + std::to_string(timeBase.num) + "/" + std::to_string(timeBase.den) +
           ":pixel_aspect=1/1";
}

class GifWriter final : public ClipWriter {
public:
    explicit GifWriter(const ClipSettings& settings) : fSettings(settings) {}
    ~GifWriter() override
    {
        if (fSpool != nullptr)
            std::fclose(fSpool);
    }

    bool Begin(std::FILE* file, std::string* error) override
    {
        fFile = file;
        fRate = std::min(fSettings.rate, kFastest);
        fTimeBase = av::TimeBase(fRate);
        fSpool = std::tmpfile();
        if (fSpool == nullptr) {
            *error = std::string("cannot make a temporary file for the frames: ") +
                     std::strerror(errno);
            return false;
        }
        fFrame.reset(av::NewFrame(AV_PIX_FMT_RGB32, fSettings.width, fSettings.height, error));
        if (!fFrame)
            return false;

        // First pass: the colours of every frame, for one palette.
        fCount.reset(avfilter_graph_alloc());
        if (!fCount) {
            *error = "out of memory";
            return false;
        }
        fCountIn = AddFilter(fCount.get(), "buffer", "in",
                             SourceArguments(fSettings.width, fSettings.height, fTimeBase), error);
        AVFilterContext* palette =
            fCountIn ? AddFilter(fCount.get(), "palettegen", "palette", "stats_mode=full", error)
                     : nullptr;
        fCountOut = palette ? AddFilter(fCount.get(), "buffersink", "out", "", error) : nullptr;
        if (fCountOut == nullptr)
            return false;
        return Link(fCountIn, 0, palette, error) && Link(palette, 0, fCountOut, error) &&
               Configure(fCount.get(), error);
    }

    bool Add(const FrameView& frame, int64_t index, std::string* error) override
    {
        // Faster runs keep the frame that starts each fiftieth of a second.
        if (fSettings.rate > fRate) {
            index = int64_t(std::floor(double(index) * fRate / fSettings.rate + 1e-9));
            if (index <= fLast)
                return true;
        }
        fLast = index;
        if (!fScaler.Convert(frame, fFrame.get(), false, error))
            return false;
        const size_t row = size_t(fSettings.width) * 4;
        bool written = std::fwrite(&index, sizeof index, 1, fSpool) == 1;
        for (int y = 0; written && y < fSettings.height; y++)
            written = std::fwrite(fFrame->data[0] + size_t(y) * size_t(fFrame->linesize[0]), 1,
                                  row, fSpool) == row;
        if (!written) {
            *error = std::string("cannot keep the frames in a temporary file: ") +
                     std::strerror(errno);
            return false;
        }
        fFrame->pts = index;
        int status = av_buffersrc_add_frame_flags(fCountIn, fFrame.get(), AV_BUFFERSRC_FLAG_KEEP_REF);
        if (status < 0) {
            *error = "counting colours failed: " + av::Describe(status);
            return false;
        }
        fFrames++;
        return true;
    }

    bool Finish(std::string* error) override
    {
        Frame palette(av_frame_alloc());
        int status = av_buffersrc_add_frame(fCountIn, nullptr);
        if (status >= 0)
            status = av_buffersink_get_frame(fCountOut, palette.get());
        if (status < 0) {
            *error = "making the palette failed: " + av::Describe(status);
            return false;
        }
        fCount.reset();
        return Map(palette.get(), error);
    }

private:
    static bool Link(AVFilterContext* from, unsigned pad, AVFilterContext* to, std::string* error)
    {
        int status = avfilter_link(from, 0, to, pad);
        if (status < 0) {
            *error = "cannot link filters: " + av::Describe(status);
            return false;
        }
        return true;
    }

    static bool Configure(AVFilterGraph* graph, std::string* error)
    {
        int status = avfilter_graph_config(graph, nullptr);
        if (status < 0) {
            *error = "cannot set up the filters: " + av::Describe(status);
            return false;
        }
        return true;
    }

    // Second pass: each kept frame onto the palette, then encoded.
    bool Map(AVFrame* palette, std::string* error)
    {
        Graph graph(avfilter_graph_alloc());
        if (!graph) {
            *error = "out of memory";
            return false;
        }
        AVFilterContext* in = AddFilter(graph.get(), "buffer", "in",
                                        SourceArguments(fSettings.width, fSettings.height, fTimeBase),
                                        error);
        AVFilterContext* colours =
            in ? AddFilter(graph.get(), "buffer", "colours",
                           "video_size=" + std::to_string(palette->width) + "x" +
                               std::to_string(palette->height) + ":pix_fmt=" +
                               std::to_string(palette->format) + ":time_base=" +
                               std::to_string(fTimeBase.num) + "/" + std::to_string(fTimeBase.den) +
                               ":pixel_aspect=1/1",
                           error)
               : nullptr;
        // Rectangle diffs keep pixels that did not change as they were, so the
        // encoder can leave them out of the frame.
        AVFilterContext* use =
            colours ? AddFilter(graph.get(), "paletteuse", "use",
                                "dither=sierra2_4a:diff_mode=rectangle", error)
                    : nullptr;
        AVFilterContext* out = use ? AddFilter(graph.get(), "buffersink", "out", "", error) : nullptr;
        if (out == nullptr || !Link(in, 0, use, error) || !Link(colours, 1, use, error) ||
            !Link(use, 0, out, error) || !Configure(graph.get(), error))
            return false;

        av::StreamSettings stream;
        stream.muxer = "gif";
        stream.encoder = "gif";
        stream.pixels = AV_PIX_FMT_PAL8;
        stream.width = fSettings.width;
        stream.height = fSettings.height;
        stream.rate = fRate;
        if (!fStream.Open(fFile, stream, error))
            return false;

        palette->pts = 0;
        int status = av_buffersrc_add_frame(colours, palette);
        if (status >= 0)
            status = av_buffersrc_add_frame(colours, nullptr);
        if (status < 0) {
            *error = "applying the palette failed: " + av::Describe(status);
            return false;
        }
        if (std::fseek(fSpool, 0, SEEK_SET) != 0) {
            *error = std::string("cannot read the kept frames back: ") + std::strerror(errno);
            return false;
        }
        Frame mapped(av_frame_alloc());
        const size_t row = size_t(fSettings.width) * 4;
        for (int64_t i = 0; i <= fFrames; i++) {
            if (i < fFrames) {
                int64_t index = 0;
                bool read = av_frame_make_writable(fFrame.get()) >= 0 &&
                            std::fread(&index, sizeof index, 1, fSpool) == 1;
                for (int y = 0; read && y < fSettings.height; y++)
                    read = std::fread(fFrame->data[0] + size_t(y) * size_t(fFrame->linesize[0]), 1,
                                      row, fSpool) == row;
                if (!read) {
                    *error = "cannot read the kept frames back";
                    return false;
                }
                fFrame->pts = index;
                status = av_buffersrc_add_frame_flags(in, fFrame.get(), AV_BUFFERSRC_FLAG_KEEP_REF);
            } else {
                status = av_buffersrc_add_frame(in, nullptr);
            }
            while (status >= 0) {
                status = av_buffersink_get_frame(out, mapped.get());
                if (status < 0)
                    break;
                bool sent = fStream.Send(mapped.get(), error);
                av_frame_unref(mapped.get());
                if (!sent)
                    return false;
            }
            if (status != AVERROR(EAGAIN) && status != AVERROR_EOF) {
                *error = "applying the palette failed: " + av::Describe(status);
                return false;
            }
        }
        return fStream.Close(error);
    }

    ClipSettings fSettings;
    std::FILE* fFile = nullptr;
    std::FILE* fSpool = nullptr;
    AVRational fTimeBase{1, 60};
    Frame fFrame;
    av::Scaler fScaler;
    Graph fCount;
    AVFilterContext* fCountIn = nullptr;
    AVFilterContext* fCountOut = nullptr;
    int64_t fFrames = 0;
    int64_t fLast = -1;
    double fRate = 50;
    av::Stream fStream;
};

}  // namespace

std::unique_ptr<ClipWriter> MakeGifWriter(const ClipSettings& settings)
{
    return std::make_unique<GifWriter>(settings);
}

}  // namespace host::record
