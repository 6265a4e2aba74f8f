#include "host/record/GifClip.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/record/AvSupport.h"
#include "tools/Values.h"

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

using av::Frame;

struct PoolDeleter {
    void operator()(AVBufferPool* pool) const { av_buffer_pool_uninit(&pool); }
};
using Pool = std::unique_ptr<AVBufferPool, PoolDeleter>;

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

// An unnamed file in folder, gone with the process however it ends; -1
// with errno set.
int UnnamedFile(const std::string& folder)
{
    int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL))
        return fd;
    // A file system without unnamed files: a name, dropped at once.
    std::string name = folder + "/.quorvels-gif-XXXXXX";
    fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0)
        unlink(name.c_str());
    return fd;
}

// Where the frames wait for the second pass: TMPDIR when it is set (and
// nowhere else, as the user chose it), otherwise /tmp, /var/tmp, or the
// clip's own folder, the first that takes a file.
std::FILE* OpenSpool(const std::string& clip, std::string* error)
{
    const char* chosen = std::getenv("TMPDIR");
    std::vector<std::string> folders;
    if (chosen != nullptr && *chosen != '\0') {
        folders.push_back(chosen);
    } else {
        folders = {"/tmp", "/var/tmp"};
        const size_t slash = clip.rfind('/');
        folders.push_back(slash == std::string::npos ? "." : slash == 0 ? "/" : clip.substr(0, slash));
    }
    int first = 0;
    for (const std::string& folder : folders) {
        const int fd = UnnamedFile(folder);
        if (fd >= 0) {
            std::FILE* file = fdopen(fd, "w+b");
            if (file != nullptr)
                return file;
            close(fd);
        }
        if (first == 0)
            first = errno;
    }
    *error = "no folder for the frames a GIF keeps until its palette is made: " +
             (chosen != nullptr && *chosen != '\0'
                  ? "TMPDIR '" + rsrc::Printable(chosen) + "': " + std::strerror(first)
                  : "/tmp: " + std::string(std::strerror(first)) + " (set TMPDIR to a writable folder)");
    return nullptr;
}

// The GIF encoder on a thread of its own, a few frames behind the palette's
// dithering: the two halves of the second pass take about as long, so the
// pass takes little more than the longer of them.
class EncodeStage {
public:
    explicit EncodeStage(av::Stream& stream) : fStream(stream), fThread([this] { Run(); }) {}
    ~EncodeStage() { Finish(nullptr); }
    EncodeStage(const EncodeStage&) = delete;
    EncodeStage& operator=(const EncodeStage&) = delete;

    // Takes the frame over; false once the encoder has failed, with why.
    bool Push(Frame frame, std::string* error)
    {
        std::unique_lock<std::mutex> hold(fLock);
        fRoom.wait(hold, [&] { return fQueue.size() < kDepth || fFailed; });
        if (fFailed) {
            *error = fError;
            return false;
        }
        fQueue.push_back(std::move(frame));
        fReady.notify_one();
        return true;
    }

    // No more frames: waits for the encoder; false with its reason.
    bool Finish(std::string* error)
    {
        {
            std::lock_guard<std::mutex> hold(fLock);
            fEnded = true;
        }
        fReady.notify_one();
        if (fThread.joinable())
            fThread.join();
        if (fFailed && error != nullptr)
            *error = fError;
        return !fFailed;
    }

private:
    static constexpr size_t kDepth = 4;

    void Run()
    {
        for (;;) {
            Frame frame;
            {
                std::unique_lock<std::mutex> hold(fLock);
                fReady.wait(hold, [&] { return !fQueue.empty() || fEnded; });
                if (fQueue.empty())
                    return;
                frame = std::move(fQueue.front());
                fQueue.pop_front();
            }
            fRoom.notify_one();
            std::string why;
            if (!fStream.Send(frame.get(), &why)) {
                std::lock_guard<std::mutex> hold(fLock);
                fFailed = true;
                fError = why;
                fQueue.clear();
                fRoom.notify_all();
                return;
            }
        }
    }

    av::Stream& fStream;
    std::mutex fLock;
    std::condition_variable fReady;
    std::condition_variable fRoom;
    std::deque<Frame> fQueue;
    bool fEnded = false;
    bool fFailed = false;
    std::string fError;
    std::thread fThread;  // last: it starts once the rest is made
};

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
        fSpool = OpenSpool(fSettings.path, error);
        if (fSpool == nullptr)
            return false;
        fFrame.reset(av::NewFrame(AV_PIX_FMT_RGB32, fSettings.width, fSettings.height, error));
        if (!fFrame)
            return false;
        fKept.assign(size_t(fSettings.width) * size_t(fSettings.height), 0);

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
        if (!Spool(index)) {
            *error = std::string("cannot keep the frames in a temporary file: ") +
                     std::strerror(errno);
            return false;
        }
        fFrame->pts = index;
        // Pushed through at once: left queued, every frame would wait in
        // memory until the palette is asked for.
        int status = av_buffersrc_add_frame_flags(fCountIn, fFrame.get(),
                                                  AV_BUFFERSRC_FLAG_KEEP_REF | AV_BUFFERSRC_FLAG_PUSH);
        if (status < 0) {
            *error = "counting colours failed: " + av::Describe(status);
            return false;
        }
        fFrames++;
        return true;
    }

    bool Finish(const Progress& progress, std::string* error) override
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
        return Map(palette.get(), progress, error);
    }

private:
    // The frame in fFrame, as the rows that changed since the last one kept:
    // the saver changes little of the view a frame, so the spool stays a
    // small part of the frames' size. Each frame is its index and the count
    // of changed rows, then per row its number, first pixel, pixel count and
    // pixels.
    bool Spool(int64_t index)
    {
        const int32_t width = fSettings.width;
        fRows.clear();
        fPixels.clear();
        for (int32_t y = 0; y < fSettings.height; y++) {
            const auto* now = reinterpret_cast<const uint32_t*>(
                fFrame->data[0] + size_t(y) * size_t(fFrame->linesize[0]));
            uint32_t* kept = fKept.data() + size_t(y) * size_t(width);
            if (std::memcmp(now, kept, size_t(width) * 4) == 0)
                continue;
            int32_t left = 0, right = width - 1;
            while (now[left] == kept[left])
                left++;
            while (now[right] == kept[right])
                right--;
            const int32_t count = right - left + 1;
            fRows.insert(fRows.end(), {y, left, count});
            fPixels.insert(fPixels.end(), now + left, now + right + 1);
            std::memcpy(kept + left, now + left, size_t(count) * 4);
        }
        const int32_t rows = int32_t(fRows.size() / 3);
        return std::fwrite(&index, sizeof index, 1, fSpool) == 1 &&
               std::fwrite(&rows, sizeof rows, 1, fSpool) == 1 &&
               std::fwrite(fRows.data(), sizeof(int32_t), fRows.size(), fSpool) == fRows.size() &&
               std::fwrite(fPixels.data(), 4, fPixels.size(), fSpool) == fPixels.size();
    }

    // The next kept frame into fKept, over the one before it.
    bool Unspool(int64_t* index)
    {
        int32_t rows = 0;
        if (std::fread(index, sizeof *index, 1, fSpool) != 1 ||
            std::fread(&rows, sizeof rows, 1, fSpool) != 1 || rows < 0 || rows > fSettings.height)
            return false;
        fRows.resize(size_t(rows) * 3);
        if (std::fread(fRows.data(), sizeof(int32_t), fRows.size(), fSpool) != fRows.size())
            return false;
        for (int32_t i = 0; i < rows; i++) {
            const int32_t y = fRows[size_t(i) * 3], left = fRows[size_t(i) * 3 + 1],
                          count = fRows[size_t(i) * 3 + 2];
            if (y < 0 || y >= fSettings.height || left < 0 || count < 1 ||
                count > fSettings.width - left)
                return false;
            uint32_t* row = fKept.data() + size_t(y) * size_t(fSettings.width);
            if (std::fread(row + left, 4, size_t(count), fSpool) != size_t(count))
                return false;
        }
        return true;
    }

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
    bool Map(AVFrame* palette, const Progress& progress, std::string* error)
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
        EncodeStage encoder(fStream);
        // The frames are rebuilt from nothing, as they were first kept, each
        // into a buffer from a pool: the filters hold the last one, and a
        // new buffer a frame would cost its pages' faults every time.
        std::fill(fKept.begin(), fKept.end(), 0u);
        const size_t row = size_t(fSettings.width) * 4;
        const int linesize = int((row + 63) & ~size_t(63));
        const size_t bytes = size_t(linesize) * size_t(fSettings.height) + 64;
        Pool pool(av_buffer_pool_init(bytes, nullptr));
        for (int64_t i = 0; i <= fFrames; i++) {
            if (progress)
                progress(i, fFrames);
            if (i < fFrames) {
                int64_t index = 0;
                if (!Unspool(&index)) {
                    *error = "cannot read the kept frames back";
                    return false;
                }
                Frame kept(av_frame_alloc());
                if (kept)
                    kept->buf[0] = pool ? av_buffer_pool_get(pool.get()) : nullptr;
                if (!kept || kept->buf[0] == nullptr) {
                    *error = "out of memory";
                    return false;
                }
                kept->format = AV_PIX_FMT_RGB32;
                kept->width = fSettings.width;
                kept->height = fSettings.height;
                kept->sample_aspect_ratio = AVRational{1, 1};
                kept->data[0] = kept->buf[0]->data;
                kept->linesize[0] = linesize;
                for (int32_t y = 0; y < fSettings.height; y++)
                    std::memcpy(kept->data[0] + size_t(y) * size_t(linesize),
                                fKept.data() + size_t(y) * size_t(fSettings.width), row);
                kept->pts = index;
                status = av_buffersrc_add_frame(in, kept.get());
            } else {
                status = av_buffersrc_add_frame(in, nullptr);
            }
            while (status >= 0) {
                status = av_buffersink_get_frame(out, mapped.get());
                if (status < 0)
                    break;
                Frame sent(av_frame_alloc());
                if (!sent) {
                    *error = "out of memory";
                    return false;
                }
                av_frame_move_ref(sent.get(), mapped.get());
                if (!encoder.Push(std::move(sent), error))
                    return false;
            }
            if (status != AVERROR(EAGAIN) && status != AVERROR_EOF) {
                *error = "applying the palette failed: " + av::Describe(status);
                return false;
            }
        }
        return encoder.Finish(error) && fStream.Close(error);
    }

    ClipSettings fSettings;
    std::FILE* fFile = nullptr;
    std::FILE* fSpool = nullptr;
    std::vector<uint32_t> fKept;    // the last frame spooled
    std::vector<int32_t> fRows;     // a frame's changed rows, three numbers each
    std::vector<uint32_t> fPixels;  // and their pixels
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
