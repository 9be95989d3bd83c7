/*
 * Turns the start of a video into one small upright picture. The entry function opens the file,
 * picks a video stream and sets up its decoder, then passes the frame from firstFrame and the turn
 * from clockwiseTurn to scaledFrame, which shrinks, converts to RGB and rotates. Any step that
 * fails ends in an empty result. FFmpeg objects sit in unique_ptrs with their own deleters, so
 * early returns release them, and a single clock started before the open bounds the reading
 * through FFmpeg's interrupt callback.
 */
#include "decode/VideoPosterDecoder.h"

#include "decode/RegularFile.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace {

// A clip that yields no frame within these bounds is not a clip we can show; they keep a damaged or
// endless stream from holding a decode worker.
constexpr int maxPackets = 2000;
// Counted from just before the open, so opening, probing and reading packets share one budget.
constexpr qint64 maxMilliseconds = 10'000;

// The log level is global to the process, so it is set once even when several threads ask for
// posters together.
void silenceOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

// FFmpeg's closing functions take the address of the pointer and null it; here that is the
// by-value parameter, so the unique_ptr's own pointer is untouched.
struct InputCloser {
    void operator()(AVFormatContext* format) const { avformat_close_input(&format); }
};
struct CodecFreer {
    void operator()(AVCodecContext* codec) const { avcodec_free_context(&codec); }
};
struct PacketFreer {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct FrameFreer {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct ScalerFreer {
    void operator()(SwsContext* scaler) const { sws_freeContext(scaler); }
};

// FFmpeg polls this during blocking reads, and a nonzero answer makes the call give up with an
// error. The opaque pointer must be the running QElapsedTimer.
int interruptWhenLate(void* opaque)
{
    return static_cast<const QElapsedTimer*>(opaque)->elapsed() > maxMilliseconds ? 1 : 0;
}

// The first frame the decoder produces for the stream; null when none comes.
std::unique_ptr<AVFrame, FrameFreer> firstFrame(AVFormatContext* format, AVCodecContext* codec, int stream)
{
    std::unique_ptr<AVFrame, FrameFreer> frame(av_frame_alloc());
    const std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
    if (!frame || !packet)
        return nullptr;
    for (int packets = 0; packets < maxPackets; ++packets) {
        const int read = av_read_frame(format, packet.get());
        // Read errors and an expired clock also land here, so a frame already held by the decoder
        // is still used. A null packet starts the drain, which matters for a very short clip whose
        // decoder delays its output.
        if (read < 0) { // end of file: drain what the decoder holds
            avcodec_send_packet(codec, nullptr);
            // The conditional needs an explicit move, because a unique_ptr cannot be copied into
            // its result.
            return avcodec_receive_frame(codec, frame.get()) == 0 ? std::move(frame) : nullptr;
        }
        const bool ours = packet->stream_index == stream;
        const int sent = ours ? avcodec_send_packet(codec, packet.get()) : 0;
        // Released before any return or the next read, which reuses the same packet.
        av_packet_unref(packet.get());
        // A damaged packet is passed over, since a later one may still decode; other errors end
        // the attempt.
        if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_INVALIDDATA)
            return nullptr;
        if (ours && avcodec_receive_frame(codec, frame.get()) == 0)
            return frame;
    }
    return nullptr;
}

// Clockwise degrees (0, 90, 180 or 270) that bring the stored picture upright.
int clockwiseTurn(const AVStream* stream)
{
    size_t size = 0;
    const uint8_t* matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (!matrix || size < 9 * sizeof(int32_t))
        return 0;
    const double counterClockwise = av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
    if (std::isnan(counterClockwise))
        return 0;
    // FFmpeg reports the angle counterclockwise, hence the minus sign, and it is rounded to the
    // nearest quarter turn. A reported 90 gives -90 here and 270 after the wrap below; -90 gives
    // 90.
    const int degrees = int(std::lround(-counterClockwise / 90.0)) * 90;
    return ((degrees % 360) + 360) % 360;
}

// Fits the turned picture in the box without enlarging it. A 1440x1080 frame with 4:3 samples
// displays as 1920x1080, so a box of 480 gives scale 0.25 and 480x270. With a quarter turn the
// display is 1080x1920: the frame is still scaled to 480x270, then rotated to 270x480.
QImage scaledFrame(const AVFrame* frame, const AVCodecContext* codec, int boxSide, int turn)
{
    const int width = frame->width;
    const int height = frame->height;
    if (width <= 0 || height <= 0 || frame->format < 0)
        return {};
    // Display shape: the stored size stretched by the sample aspect, then turned.
    double aspect = double(width) / height;
    // The frame's own sample aspect wins; the codec context's is the fallback when the frame has
    // none.
    const AVRational sar = frame->sample_aspect_ratio.num > 0 ? frame->sample_aspect_ratio : codec->sample_aspect_ratio;
    if (sar.num > 0 && sar.den > 0)
        aspect *= av_q2d(sar);
    const bool sideways = turn == 90 || turn == 270;
    const double displayWidth = sideways ? height : height * aspect;
    const double displayHeight = sideways ? height * aspect : height;
    const double scale = std::min({1.0, boxSide / displayWidth, boxSide / displayHeight});
    // At least one pixel, since a very long, thin picture could otherwise round to a side of zero.
    const int outWidth = std::max(1, int(std::lround(displayWidth * scale)));
    const int outHeight = std::max(1, int(std::lround(displayHeight * scale)));
    // Scaled before turning: the stored orientation's width is the display height when sideways.
    const int scaledWidth = sideways ? outHeight : outWidth;
    const int scaledHeight = sideways ? outWidth : outHeight;

    const std::unique_ptr<SwsContext, ScalerFreer> scaler(
        sws_getContext(width, height, AVPixelFormat(frame->format), scaledWidth, scaledHeight, AV_PIX_FMT_BGRA,
                       SWS_AREA | SWS_ACCURATE_RND, nullptr, nullptr, nullptr));
    if (!scaler)
        return {};
    // Without a usable matrix tag, the stored height decides: 720 rows and up are taken as BT.709,
    // smaller pictures as BT.601.
    int colorspace = frame->colorspace;
    if (colorspace == AVCOL_SPC_UNSPECIFIED || colorspace == AVCOL_SPC_RGB)
        colorspace = height >= 720 ? AVCOL_SPC_BT709 : AVCOL_SPC_SMPTE170M;
    const int* coefficients = sws_getCoefficients(colorspace);
    // The YUVJ formats mean full range by themselves, even when the range field is not set.
    const bool fullRange = frame->color_range == AVCOL_RANGE_JPEG || frame->format == AV_PIX_FMT_YUVJ420P
                           || frame->format == AV_PIX_FMT_YUVJ422P || frame->format == AV_PIX_FMT_YUVJ444P;
    // Output is full range; the last three values are neutral brightness, contrast and saturation,
    // the latter two being 1.0 in 16.16 fixed point.
    sws_setColorspaceDetails(scaler.get(), coefficients, fullRange ? 1 : 0, sws_getCoefficients(AVCOL_SPC_BT709), 1,
                             0, 1 << 16, 1 << 16);

    QImage scaled(scaledWidth, scaledHeight, QImage::Format_RGB32);
    if (scaled.isNull())
        return {};
    uint8_t* destination[4] = {scaled.bits(), nullptr, nullptr, nullptr};
    const int destinationStride[4] = {int(scaled.bytesPerLine()), 0, 0, 0};
    if (sws_scale(scaler.get(), frame->data, frame->linesize, 0, height, destination, destinationStride) != scaledHeight)
        return {};
    // A positive Qt rotation is clockwise on screen, matching clockwiseTurn.
    return turn ? scaled.transformed(QTransform().rotate(turn)) : scaled;
}

}

namespace VideoPosterDecoder {

std::optional<QImage> posterFrame(const QString& path, int boxSide)
{
    silenceOnce();
    // FFmpeg opens paths; it is given one naming the file just checked to be a regular file, so a
    // FIFO named like a clip never blocks it.
    const std::optional<RegularFile> file = RegularFile::open(path);
    if (!file)
        return std::nullopt;
    QElapsedTimer clock;
    clock.start();

    AVFormatContext* rawFormat = avformat_alloc_context();
    if (!rawFormat)
        return std::nullopt;
    // Set before the open so that opening is bounded too. The context keeps a pointer to the
    // clock, which therefore has to be declared before, and so outlive, the unique_ptr that closes
    // it.
    rawFormat->interrupt_callback = {interruptWhenLate, &clock};
    if (avformat_open_input(&rawFormat, file->descriptorPath().constData(), nullptr, nullptr) < 0)
        return std::nullopt; // frees the context on failure
    const std::unique_ptr<AVFormatContext, InputCloser> format(rawFormat);
    if (avformat_find_stream_info(format.get(), nullptr) < 0)
        return std::nullopt;

    const AVCodec* decoder = nullptr;
    const int stream = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (stream < 0 || !decoder)
        return std::nullopt;
    // Asks the demuxer to skip other streams, so that audio packets do not use up the packet
    // limit.
    for (unsigned i = 0; i < format->nb_streams; ++i)
        format->streams[i]->discard = int(i) == stream ? AVDISCARD_DEFAULT : AVDISCARD_ALL;

    const std::unique_ptr<AVCodecContext, CodecFreer> codec(avcodec_alloc_context3(decoder));
    if (!codec || avcodec_parameters_to_context(codec.get(), format->streams[stream]->codecpar) < 0)
        return std::nullopt;
    // One frame is wanted: frame threading would only add start-up and delay the first picture.
    codec->thread_count = 1;
    if (avcodec_open2(codec.get(), decoder, nullptr) < 0)
        return std::nullopt;

    const auto frame = firstFrame(format.get(), codec.get(), stream);
    if (!frame)
        return std::nullopt;
    QImage poster = scaledFrame(frame.get(), codec.get(), boxSide, clockwiseTurn(format->streams[stream]));
    if (poster.isNull())
        return std::nullopt;
    return poster;
}

}
