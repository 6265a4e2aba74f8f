/*
 * Wraps the FFmpeg libraries for the clip writers: a Scaler converts captured pixels into an
 * AVFrame, and a Stream encodes such frames and muxes the packets into a stdio file. Open must
 * succeed before Send, and Close drains the encoder and writes the trailer; a clip given up
 * halfway is cleaned up by the destructor. Failures come back as false with a one-line message,
 * into which Describe works the last error the libraries logged.
 */
#include "host/record/AvSupport.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <mutex>

#include "tools/Values.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
}

namespace host::record::av {

namespace {

const int kIoBuffer = 1 << 16;

// The libraries' own log lines would break the one-line messages: the last
// error is kept and told with the failure it explains, the rest is dropped.
std::mutex sLogLock;
// Guarded by sLogLock, as the libraries may log from encoder threads of their own.
std::string sLastLog;

void KeepErrors(void* context, int level, const char* format, va_list arguments)
{
    // More severe levels have lower numbers, so this drops warnings and chatter.
    if (level > AV_LOG_ERROR)
        return;
    char line[512];
    int prefix = 0;
    av_log_format_line2(context, level, format, arguments, line, sizeof line, &prefix);
    std::string text = line;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    std::lock_guard<std::mutex> hold(sLogLock);
    sLastLog = text;
}

}  // namespace

void QuietLibraries()
{
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_callback(KeepErrors); });
}

namespace {

int WritePacket(void* opaque, uint8_t* data, int size)
{
    std::FILE* file = static_cast<std::FILE*>(opaque);
    // A short write must come back as a negative code; where errno was left at 0, EIO stands in,
    // as 0 would not read as a failure.
    if (size > 0 && std::fwrite(data, 1, size_t(size), file) != size_t(size))
        return AVERROR(errno != 0 ? errno : EIO);
    return size;
}

int64_t SeekFile(void* opaque, int64_t offset, int whence)
{
    std::FILE* file = static_cast<std::FILE*>(opaque);
    // This asks for the file's size and must not move the position. The flush comes first because
    // fstat does not see bytes still in stdio's buffer.
    if (whence & AVSEEK_SIZE) {
        struct stat info;
        if (std::fflush(file) != 0 || fstat(fileno(file), &info) != 0)
            return AVERROR(errno);
        return info.st_size;
    }
    // AVSEEK_FORCE is a flag of the library's mixed into whence; fseeko would not know it.
    if (fseeko(file, offset, whence & ~AVSEEK_FORCE) != 0)
        return AVERROR(errno);
    return ftello(file);
}

bool Seekable(std::FILE* file)
{
    // A seek by nothing leaves the position alone but fails on a pipe, which is what decides
    // between the two ways of writing.
    return fseeko(file, 0, SEEK_CUR) == 0 && ftello(file) >= 0;
}

}  // namespace

std::string Describe(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    std::string said;
    {
        std::lock_guard<std::mutex> hold(sLogLock);
        // Taking the text also clears it, so an old error is not told again with a later,
        // unrelated failure.
        said.swap(sLastLog);
    }
    // Their text ends up on a terminal: no control bytes of theirs reach it.
    return said.empty() ? rsrc::Printable(text)
                        : rsrc::Printable(text) + " (" + rsrc::Printable(said) + ")";
}

AVRational TimeBase(double rate)
{
    // A display's refresh worked out from its timings is a hair off the
    // rate it stands for (60.0004, 59.9401); players know 60 and 60000/1001.
    const double whole = std::round(rate);
    // 60.0004 rounds to 60 and is 0.0004 off, which gives 1/60. 59.9401 is 0.0599 off and goes on
    // to the next test.
    if (std::fabs(rate - whole) < 0.01)
        return AVRational{1, int(whole)};
    // Undoes the 1000/1001 slowdown: 59.9401 * 1.001 rounds to 60, and 60 / 1.001 is 59.94006,
    // close enough for 1001/60000.
    const double film = std::round(rate * 1.001);
    if (std::fabs(rate - film / 1.001) < 0.01)
        return AVRational{1001, int(film) * 1000};
    // Other rates become a fraction with terms up to 100000, turned over into seconds per frame:
    // 12.5 is 25/2, so 2/25.
    return av_inv_q(av_d2q(rate, 100000));
}

// The caller owns the frame and frees it with av_frame_free; nullptr comes with the reason in
// error.
AVFrame* NewFrame(AVPixelFormat format, int width, int height, std::string* error)
{
    AVFrame* frame = av_frame_alloc();
    if (frame != nullptr) {
        frame->format = format;
        frame->width = width;
        frame->height = height;
        if (av_frame_get_buffer(frame, 0) == 0)
            return frame;
        av_frame_free(&frame);
    }
    *error = "cannot make a " + std::to_string(width) + "x" + std::to_string(height) +
             " frame to encode (too large, or out of memory)";
    return nullptr;
}

Stream::~Stream()
{
    // A muxer frees what it holds back (the GIF muxer's last packet) only in
    // its trailer: a clip that failed gets one too, into a file that is
    // thrown away.
    if (fStarted && !fEnded)
        av_write_trailer(fFormat);
    av_packet_free(&fPacket);
    avcodec_free_context(&fCodec);
    avformat_free_context(fFormat);
    // The I/O context goes last, since the trailer above still writes through it. Its buffer is
    // freed separately, and through fIo, because the library may have replaced the one Open
    // allocated.
    if (fIo != nullptr) {
        av_freep(&fIo->buffer);
        avio_context_free(&fIo);
    }
}

bool Stream::Open(std::FILE* file, StreamSettings settings, std::string* error)
{
    fFile = file;
    // Owns both dictionaries from here, so every return frees them. The codec and muxer calls
    // below swap in whatever entries they did not use, and those are freed too.
    struct Options {
        AVDictionary* codec;
        AVDictionary* muxer;
        ~Options()
        {
            av_dict_free(&codec);
            av_dict_free(&muxer);
        }
    } options{settings.codecOptions, settings.muxerOptions};

    const AVCodec* codec = avcodec_find_encoder_by_name(settings.encoder);
    if (codec == nullptr) {
        *error = std::string("no ") + settings.encoder + " encoder";
        return false;
    }
    int status = avformat_alloc_output_context2(&fFormat, nullptr, settings.muxer, nullptr);
    if (status < 0 || fFormat == nullptr) {
        *error = std::string("no ") + settings.muxer + " muxer: " + Describe(status);
        return false;
    }
    const bool seekable = Seekable(file);
    auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBuffer));
    fIo = buffer != nullptr ? avio_alloc_context(buffer, kIoBuffer, 1, file, nullptr, WritePacket,
                                                 seekable ? SeekFile : nullptr)
                            : nullptr;
    if (fIo == nullptr) {
        // Without a context nobody else owns the buffer; av_free accepts nullptr, should that
        // allocation be what failed.
        av_free(buffer);
        *error = "out of memory";
        return false;
    }
    fFormat->pb = fIo;
    // Tells libavformat that pb is the caller's, to be neither opened nor closed by it.
    fFormat->flags |= AVFMT_FLAG_CUSTOM_IO;
    // An MP4 that cannot go back to fill in its index carries it in fragments.
    if (!seekable && std::strcmp(settings.muxer, "mp4") == 0)
        av_dict_set(&options.muxer, "movflags", "frag_keyframe+empty_moov", 0);

    fStream = avformat_new_stream(fFormat, nullptr);
    fCodec = avcodec_alloc_context3(codec);
    fPacket = av_packet_alloc();
    if (fStream == nullptr || fCodec == nullptr || fPacket == nullptr) {
        *error = "out of memory";
        return false;
    }
    fCodec->width = settings.width;
    fCodec->height = settings.height;
    fCodec->pix_fmt = settings.pixels;
    // One tick is one frame, so a frame's index serves directly as its pts.
    fCodec->time_base = TimeBase(settings.rate);
    fCodec->framerate = av_inv_q(fCodec->time_base);
    fCodec->sample_aspect_ratio = AVRational{1, 1};
    if (settings.tagBt709) {
        fCodec->colorspace = AVCOL_SPC_BT709;
        fCodec->color_primaries = AVCOL_PRI_BT709;
        fCodec->color_trc = AVCOL_TRC_BT709;
        fCodec->color_range = AVCOL_RANGE_MPEG;
    }
    // Formats such as MP4 keep the encoder's parameters in the file's header rather than in the
    // packets. The encoder has to know before it is opened.
    if (fFormat->oformat->flags & AVFMT_GLOBALHEADER)
        fCodec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    status = avcodec_open2(fCodec, codec, &options.codec);
    if (status < 0) {
        *error = std::string("cannot start the ") + settings.encoder + " encoder at " +
                 std::to_string(settings.width) + "x" + std::to_string(settings.height) + ": " +
                 Describe(status);
        return false;
    }
    // Only after opening does the encoder have its header data to hand on, so this copy cannot
    // move up.
    status = avcodec_parameters_from_context(fStream->codecpar, fCodec);
    if (status < 0) {
        *error = Describe(status);
        return false;
    }
    // Just a wish: writing the header may put another time base in its place, which is why Receive
    // rescales.
    fStream->time_base = fCodec->time_base;
    fStream->avg_frame_rate = fCodec->framerate;
    fStream->r_frame_rate = fCodec->framerate;
    status = avformat_write_header(fFormat, &options.muxer);
    if (status < 0) {
        *error = std::string("cannot start the ") + settings.muxer + " file: " + Describe(status);
        return false;
    }
    // Set only once the header is written, because the destructor may write a trailer only after
    // one.
    fStarted = true;
    return true;
}

// A null frame tells the encoder that no more will come, and Receive then collects what it held
// back.
bool Stream::Send(AVFrame* frame, std::string* error)
{
    int status = avcodec_send_frame(fCodec, frame);
    if (status < 0) {
        *error = std::string("encoding failed: ") + Describe(status);
        return false;
    }
    return Receive(error);
}

bool Stream::Receive(std::string* error)
{
    for (;;) {
        int status = avcodec_receive_packet(fCodec, fPacket);
        // EAGAIN means the encoder wants another frame first, EOF that it is fully drained. Both
        // are a normal end of the loop: one frame may yield no packet or several.
        if (status == AVERROR(EAGAIN) || status == AVERROR_EOF)
            return true;
        if (status < 0) {
            *error = std::string("encoding failed: ") + Describe(status);
            return false;
        }
        // Still in the encoder's ticks, so 1 is the length of one frame.
        if (fPacket->duration <= 0)
            fPacket->duration = 1;
        // In WebM's milliseconds, frame 3 at 60 a second goes from pts 3 to 50.
        av_packet_rescale_ts(fPacket, fCodec->time_base, fStream->time_base);
        fPacket->stream_index = fStream->index;
        // Takes over the packet's data and leaves fPacket blank, ready for the next round.
        status = av_interleaved_write_frame(fFormat, fPacket);
        if (status < 0) {
            *error = std::string("writing failed: ") + Describe(status);
            return false;
        }
    }
}

bool Stream::Close(std::string* error)
{
    if (!Send(nullptr, error))
        return false;
    int status = av_write_trailer(fFormat);
    // Set even when the trailer failed, so that the destructor does not write a second one.
    fEnded = true;
    avio_flush(fIo);
    // Writes are buffered, so an earlier failure may show only in the context's error field, even
    // with a good status.
    if (status < 0 || fIo->error < 0) {
        *error = std::string("writing failed: ") + Describe(status < 0 ? status : fIo->error);
        return false;
    }
    // The last bytes may still sit in stdio's buffer, where a full disk shows only now. The file
    // itself stays open for the caller.
    if (std::fflush(fFile) != 0 || std::ferror(fFile)) {
        *error = std::string("writing failed: ") + std::strerror(errno);
        return false;
    }
    return true;
}

Scaler::~Scaler()
{
    sws_freeContext(fContext);
}

namespace {

// The release callback for borrowed pixels: they belong to whoever made the FrameView, so nothing
// is freed.
void KeepPixels(void*, uint8_t*)
{
}

}  // namespace

bool Scaler::Convert(const FrameView& in, AVFrame* out, bool bt709, std::string* error)
{
    int width = in.width, height = in.height;
    // A side one pixel too long (an odd window for a codec that wants even
    // sides) loses its last row or column instead of being resampled.
    if (width - out->width >= 0 && width - out->width <= 1 && height - out->height >= 0 &&
        height - out->height <= 1) {
        // An 801x601 window for an 800x600 clip is read as 800x600. The stride stays that of the
        // full row, so each row still starts in the right place.
        width = out->width;
        height = out->height;
    }
    // The context is kept from frame to frame and made again when the source size changes. The
    // size and format of out are not compared, so they must stay the same for one Scaler.
    if (fContext == nullptr || width != fSourceWidth || height != fSourceHeight) {
        sws_freeContext(fContext);
        const bool scaled = width != out->width || height != out->height;
        // Area averaging is for a narrower target; everything else, the unscaled case included, is
        // bicubic.
        const int flags = (scaled && width > out->width ? SWS_AREA : SWS_BICUBIC) |
                          SWS_ACCURATE_RND | SWS_FULL_CHR_H_INP | SWS_FULL_CHR_H_INT;
        // Slices on every core: the accurate conversion would otherwise
        // hold up an encoder that has threads of its own.
        fContext = sws_alloc_context();
        bool made = fContext != nullptr && av_opt_set_int(fContext, "srcw", width, 0) >= 0 &&
                    av_opt_set_int(fContext, "srch", height, 0) >= 0 &&
                    av_opt_set_int(fContext, "src_format", AV_PIX_FMT_RGB32, 0) >= 0 &&
                    av_opt_set_int(fContext, "dstw", out->width, 0) >= 0 &&
                    av_opt_set_int(fContext, "dsth", out->height, 0) >= 0 &&
                    av_opt_set_int(fContext, "dst_format", out->format, 0) >= 0 &&
                    av_opt_set_int(fContext, "sws_flags", flags, 0) >= 0 &&
                    av_opt_set_int(fContext, "threads", 0, 0) >= 0 &&
                    sws_init_context(fContext, nullptr, nullptr) >= 0;
        if (!made) {
            sws_freeContext(fContext);
            // Freeing does not clear the pointer: left as it was, the destructor would free it
            // twice, and the next call would take it for usable.
            fContext = nullptr;
            *error = "cannot convert " + std::to_string(width) + "x" + std::to_string(height) +
                     " frames to the clip's " + std::to_string(out->width) + "x" +
                     std::to_string(out->height);
            return false;
        }
        if (bt709) {
            const int* matrix = sws_getCoefficients(SWS_CS_ITU709);
            // Full-range RGB in (1), limited-range BT.709 out (0), matching the tags Stream::Open
            // sets; otherwise players would show shifted colours. 1 << 16 is 1.0 in fixed point,
            // leaving contrast and saturation alone.
            sws_setColorspaceDetails(fContext, sws_getCoefficients(SWS_CS_DEFAULT), 1, matrix, 0,
                                     0, 1 << 16, 1 << 16);
        }
        fSourceWidth = width;
        fSourceHeight = height;
    }
    // The encoder may still hold the last frame's buffers.
    int status = av_frame_make_writable(out);
    if (status < 0) {
        *error = Describe(status);
        return false;
    }
    // The frame buffer's pixels, lent for the call and never copied.
    Frame source(av_frame_alloc());
    if (source) {
        source->format = AV_PIX_FMT_RGB32;
        source->width = width;
        source->height = height;
        source->data[0] = const_cast<uint8_t*>(in.pixels);
        source->linesize[0] = in.stride;
        // The scaler works on reference-counted frames, so the lent pixels get a buffer reference.
        // It spans the whole input height, even when a row is cropped, and is marked read-only
        // because the const above was cast away.
        source->buf[0] = av_buffer_create(source->data[0], size_t(in.stride) * size_t(in.height),
                                          KeepPixels, nullptr, AV_BUFFER_FLAG_READONLY);
    }
    if (!source || source->buf[0] == nullptr) {
        *error = "out of memory";
        return false;
    }
    status = sws_scale_frame(fContext, out, source.get());
    if (status < 0) {
        *error = "converting a frame failed: " + Describe(status);
        return false;
    }
    return true;
}

}  // namespace host::record::av
