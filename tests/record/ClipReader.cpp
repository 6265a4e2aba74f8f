/*
 * Decodes a whole clip, counts its frames, derives rate and length from their times and keeps the
 * last picture. Paths ending in .webp go through libwebp's animation decoder, the others through
 * FFmpeg, and both routes fill the same Clip. KeepRgb brings their pictures, and those of ReadPng,
 * to one 0x00RRGGBB layout, which lets MeanDifference compare a clip's last frame with a PNG.
 * Failures return false with a text in error, and the clip may then be partly filled.
 */
#include "tests/record/ClipReader.h"

#include <cairo.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include <webp/demux.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace cliptest {

namespace {

// The size test must come first: the subtraction is unsigned and would wrap for a text shorter
// than the tail. The comparison is case-sensitive.
bool EndsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Copies 32-bit pixels without their top byte, so 0xff102030 becomes 0x00102030. The stride is in
// bytes and may exceed width * 4, which is why each row's address is computed from it.
void KeepRgb(const uint8_t* argb, int stride, int width, int height, Image* out)
{
    out->width = width;
    out->height = height;
    out->rgb.resize(size_t(width) * size_t(height));
    for (int y = 0; y < height; y++) {
        const auto* row = reinterpret_cast<const uint32_t*>(argb + size_t(y) * size_t(stride));
        for (int x = 0; x < width; x++)
            out->rgb[size_t(y) * size_t(width) + size_t(x)] = row[x] & 0xffffffu;
    }
}

bool ReadWebp(const std::string& path, Clip* clip, std::string* error)
{
    std::ifstream in(path, std::ios::binary);
    // A file that can't be opened gives an empty buffer, which the decoder then rejects. The
    // decoder reads from this buffer without copying it, so bytes has to outlive it.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    WebPData data = {bytes.data(), bytes.size()};
    WebPAnimDecoderOptions options;
    WebPAnimDecoderOptionsInit(&options);
    options.color_mode = MODE_BGRA;  // 0xAARRGGBB words on this machine
    WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
    if (decoder == nullptr) {
        *error = "not an animated WebP: " + path;
        return false;
    }
    WebPAnimInfo info;
    WebPAnimDecoderGetInfo(decoder, &info);
    clip->codec = "webp";
    clip->width = int(info.canvas_width);
    clip->height = int(info.canvas_height);
    int end = 0;
    while (WebPAnimDecoderHasMoreFrames(decoder)) {
        // Points into memory the decoder owns and reuses for the next frame, so the picture has to
        // be copied before the next call.
        uint8_t* canvas = nullptr;
        if (!WebPAnimDecoderGetNext(decoder, &canvas, &end)) {
            *error = "a broken frame in " + path;
            WebPAnimDecoderDelete(decoder);
            return false;
        }
        clip->frames++;
        // Asked again after the frame was taken: only when none is left was this the last one, and
        // only that one is converted.
        if (!WebPAnimDecoderHasMoreFrames(decoder))
            KeepRgb(canvas, clip->width * 4, clip->width, clip->height, &clip->last);
    }
    // Each frame's time is when it ends.
    clip->seconds = end / 1000.0;
    // The end time is in milliseconds: 30 frames ending at 1000 give 30 per second. An end of 0
    // gives rate 0 instead of a division by zero.
    clip->rate = end > 0 ? double(clip->frames) * 1000.0 / end : 0;
    WebPAnimDecoderDelete(decoder);
    return true;
}

// Owns the FFmpeg objects of one ReadClip call, so each early return frees them. The release
// functions accept null, which covers returns before everything has been set up.
struct Decoding {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    SwsContext* scaler = nullptr;
    ~Decoding()
    {
        sws_freeContext(scaler);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }
};

void KeepFrame(Decoding& d, Image* out)
{
    AVFrame* f = d.frame;
    // Reuses the scaler while size and format stay the same and replaces it when they change in
    // mid-stream.
    d.scaler = sws_getCachedContext(d.scaler, f->width, f->height, AVPixelFormat(f->format),
                                    f->width, f->height, AV_PIX_FMT_RGB32,
                                    SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr,
                                    nullptr, nullptr);
    const int* matrix = sws_getCoefficients(f->colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709
                                                                           : SWS_CS_DEFAULT);
    // Set for each frame, since the call above may have returned a new scaler. The source range
    // follows the frame, the output is full range, and 1 << 16 is 1.0 in 16.16 fixed point,
    // leaving contrast and saturation unchanged.
    sws_setColorspaceDetails(d.scaler, matrix, f->color_range == AVCOL_RANGE_JPEG, matrix, 1, 0,
                             1 << 16, 1 << 16);
    std::vector<uint8_t> argb(size_t(f->width) * size_t(f->height) * 4);
    uint8_t* planes[4] = {argb.data(), nullptr, nullptr, nullptr};
    int strides[4] = {f->width * 4, 0, 0, 0};
    sws_scale(d.scaler, f->data, f->linesize, 0, f->height, planes, strides);
    KeepRgb(argb.data(), f->width * 4, f->width, f->height, out);
}

}  // namespace

// Resets the clip first, so nothing from an earlier read remains. For formats other than WebP,
// rate and seconds stay 0 unless at least two frames with increasing times were decoded.
bool ReadClip(const std::string& path, Clip* clip, std::string* error)
{
    *clip = Clip();
    if (EndsWith(path, ".webp"))
        return ReadWebp(path, clip, error);
    av_log_set_level(AV_LOG_ERROR);
    Decoding d;
    if (avformat_open_input(&d.format, path.c_str(), nullptr, nullptr) < 0 ||
        avformat_find_stream_info(d.format, nullptr) < 0) {
        *error = "cannot open " + path;
        return false;
    }
    const AVCodec* decoder = nullptr;
    int stream = av_find_best_stream(d.format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (stream < 0 || decoder == nullptr) {
        *error = "no video in " + path;
        return false;
    }
    AVStream* video = d.format->streams[stream];
    d.codec = avcodec_alloc_context3(decoder);
    if (avcodec_parameters_to_context(d.codec, video->codecpar) < 0 ||
        avcodec_open2(d.codec, decoder, nullptr) < 0) {
        *error = "cannot decode " + path;
        return false;
    }
    clip->codec = avcodec_get_name(video->codecpar->codec_id);
    const char* pixels = av_get_pix_fmt_name(AVPixelFormat(video->codecpar->format));
    clip->pixels = pixels != nullptr ? pixels : "";
    clip->width = video->codecpar->width;
    clip->height = video->codecpar->height;

    int64_t first = AV_NOPTS_VALUE, last = AV_NOPTS_VALUE, lastLength = 0;
    // One packet may yield no frame or several, so this takes frames until the decoder has none
    // ready. Each frame overwrites clip->last, which leaves the final one there.
    auto drain = [&]() {
        while (avcodec_receive_frame(d.codec, d.frame) == 0) {
            const int64_t when = d.frame->best_effort_timestamp;
            if (first == AV_NOPTS_VALUE)
                first = when;
            last = when;
            lastLength = d.frame->pkt_duration;
            clip->frames++;
            KeepFrame(d, &clip->last);
            av_frame_unref(d.frame);
        }
    };
    while (av_read_frame(d.format, d.packet) >= 0) {
        // Packets of other streams, such as sound, skip the decoder but are still released below.
        // Draining after each packet makes room for the next one.
        if (d.packet->stream_index == stream && avcodec_send_packet(d.codec, d.packet) < 0) {
            *error = "a broken packet in " + path;
            return false;
        }
        av_packet_unref(d.packet);
        drain();
    }
    // A null packet marks the end of the input and makes the decoder release the frames it still
    // holds back for reordering.
    avcodec_send_packet(d.codec, nullptr);
    drain();
    // From the frames' times: the interval between the first and the last.
    if (clip->frames > 1 && last > first) {
        // Thirty frames at 30 per second start at 0 to 29/30 s, so the span covers 29 intervals:
        // the rate is 29 / (29/30) = 30. The last frame's length completes the duration to 1 s;
        // where it is unknown, span * 30 / 29 gives the same.
        const double span = double(last - first) * av_q2d(video->time_base);
        clip->rate = double(clip->frames - 1) / span;
        clip->seconds = lastLength > 0 ? span + double(lastLength) * av_q2d(video->time_base)
                                       : span * double(clip->frames) / double(clip->frames - 1);
    }
    return true;
}

bool ReadPng(const std::string& path, Image* image, std::string* error)
{
    cairo_surface_t* png = cairo_image_surface_create_from_png(path.c_str());
    // Cairo returns a surface object even on failure, with the error in its status, so it has to
    // be destroyed on this path too.
    if (cairo_surface_status(png) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(png);
        *error = "cannot read " + path;
        return false;
    }
    cairo_surface_flush(png);
    KeepRgb(cairo_image_surface_get_data(png), cairo_image_surface_get_stride(png),
            cairo_image_surface_get_width(png), cairo_image_surface_get_height(png), image);
    cairo_surface_destroy(png);
    return true;
}

double MeanDifference(const Image& a, const Image& b)
{
    // Two empty images also give -1, which avoids dividing by zero below.
    if (a.width != b.width || a.height != b.height || a.rgb.empty())
        return -1;
    double sum = 0;
    for (size_t i = 0; i < a.rgb.size(); i++) {
        // Shifts of 0, 8 and 16 pick blue, green and red. The bytes become int before the
        // subtraction, so a negative difference doesn't wrap. One pixel of 0x102030 against
        // 0x102033 gives 3 / 3 = 1.
        for (int shift = 0; shift <= 16; shift += 8)
            sum += std::abs(int(a.rgb[i] >> shift & 0xff) - int(b.rgb[i] >> shift & 0xff));
    }
    return sum / (double(a.rgb.size()) * 3);
}

}  // namespace cliptest
