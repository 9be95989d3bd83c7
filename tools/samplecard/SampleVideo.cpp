/*
 * Paints frames straight into YUV planes, encodes them with libx264 and muxes them into an MP4 or
 * MOV held in memory. encodeVideo sets up the codec, the stream and a custom output in the order
 * FFmpeg needs, then for each frame paints, sends and drains the finished packets into the muxer.
 * After the last frame it flushes the encoder and writes the trailer, which completes the bytes in
 * the sink. Encoding owns the FFmpeg objects, so every return after its creation frees them.
 */
#include "SampleEncoders.h"

#include "SampleRandom.h"
#include "SaveFile.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/opt.h>
}

#include <QFileInfo>
#include <QPoint>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

void muteFfmpeg()
{
    // The static makes this run once, even with several threads; the log level applies to the
    // whole process.
    static const bool muted = [] {
        av_log_set_level(AV_LOG_QUIET);
        return true;
    }();
    (void)muted;
}

// A seekable sink over a QByteArray: the MP4 and MOV muxers go back to fill in box sizes.
struct Sink {
    // The size of bytes is the file's length; position is where the next write lands and may lie
    // before the end.
    QByteArray bytes;
    qint64 position = 0;

    static int write(void* opaque, uint8_t* data, int size)
    {
        auto* self = static_cast<Sink*>(opaque);
        // Inside the existing data a write overwrites, and it grows the array only past the end.
        // With 100 bytes held, 8 bytes at position 40 leave the size at 100; at position 96 they
        // make it 104.
        const qint64 end = self->position + size;
        if (end > self->bytes.size())
            self->bytes.resize(qsizetype(end), '\0');
        std::memcpy(self->bytes.data() + self->position, data, size_t(size));
        self->position = end;
        return size;
    }

    static int64_t seek(void* opaque, int64_t offset, int whence)
    {
        auto* self = static_cast<Sink*>(opaque);
        // AVSEEK_FORCE is a flag that may be added to whence, so it is masked out. AVSEEK_SIZE
        // asks for the length and must not move the position.
        switch (whence & ~AVSEEK_FORCE) {
        case AVSEEK_SIZE:
            return self->bytes.size();
        case SEEK_SET:
            self->position = offset;
            break;
        case SEEK_CUR:
            self->position += offset;
            break;
        case SEEK_END:
            self->position = self->bytes.size() + offset;
            break;
        default:
            return -1;
        }
        return self->position;
    }
};

// Everything one encode owns, released in one place.
struct Encoding {
    // All start as null, so the destructor also works when the setup stopped halfway.
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVIOContext* io = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;

    ~Encoding()
    {
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&codec);
        if (io) {
            // The buffer is freed through the context because libavformat may have replaced the
            // one first passed in; avio_context_free does not free it.
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
        avformat_free_context(format);
    }
};

QString ffmpegError(const char* step, int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE]{};
    av_strerror(code, text, sizeof text);
    return QStringLiteral("FFmpeg: %1: %2").arg(QString::fromUtf8(step), QString::fromUtf8(text));
}

// Where a stored pixel lands once the clip is shown turned clockwise by rotationDegrees.
QPoint shownAt(int x, int y, int w, int h, int rotationDegrees)
{
    // Brings negative angles into range: -90 becomes 270. For a stored 320x180 frame turned by 90,
    // pixel (0, 0) lands at (179, 0), the top right of the 180x320 picture.
    switch (((rotationDegrees % 360) + 360) % 360) {
    case 90: return {h - 1 - y, x};
    case 180: return {w - 1 - x, h - 1 - y};
    case 270: return {y, w - 1 - x};
    default: return {x, y};
    }
}

// The scene is painted as it is shown, so a turned clip plays upright, as a phone's does; the
// bright marker stays in the top left corner of the stored frame, where tests look for it.
void paintFrame(AVFrame* frame, int index, int frameCount, quint32 seed, int rotationDegrees)
{
    const int w = frame->width;
    const int h = frame->height;
    // True for 90, 270 and their negatives, where the shown width and height swap.
    const bool quarter = ((rotationDegrees % 180) + 180) % 180 == 90;
    const int shownW = quarter ? h : w;
    const int shownH = quarter ? w : h;
    // Runs from 0 to just below 1, so the sines that use it go through about one cycle per clip.
    const float t = float(index) / float(std::max(1, frameCount));
    // Seeded per frame, so the grain differs between frames but does not depend on which were
    // painted before. The multiplication wraps, as unsigned arithmetic does.
    SampleRandom grain(seed * 2654435761u + quint32(index));
    for (int y = 0; y < h; ++y) {
        uint8_t* luma = frame->data[0] + qsizetype(y) * frame->linesize[0];
        for (int x = 0; x < w; ++x) {
            const QPoint p = shownAt(x, y, w, h, rotationDegrees);
            const float sky = float(p.y()) / float(shownH);
            const int ridge = int(float(shownH) * (0.6f + 0.08f * std::sin(t * 6.283f)));
            int v;
            // Tested with stored coordinates, unlike the rest of the scene: 80x45 pixels in a
            // 320x180 frame.
            if (x < w / 4 && y < h / 4)
                v = 235; // the marker: top left of the stored frame
            else if (p.y() < ridge + int(10.0f * std::sin(float(p.x()) * 0.05f + t * 6.283f)))
                v = int(200.0f - 90.0f * (1.0f - sky));
            else
                v = int(70.0f + 40.0f * std::sin(float(p.x() + index * 3) * 0.21f) * std::sin(float(p.y()) * 0.17f));
            v += int(grain.next() & 7u) - 4;
            // Keeps luma within the studio range after the noise; the marker ends up between 231
            // and 235.
            luma[x] = uint8_t(std::clamp(v, 16, 235));
        }
    }
    // The chroma planes have half the size each way, so each sample takes the scene's colour at
    // the top left pixel of its 2x2 block.
    for (int y = 0; y < h / 2; ++y) {
        uint8_t* cb = frame->data[1] + qsizetype(y) * frame->linesize[1];
        uint8_t* cr = frame->data[2] + qsizetype(y) * frame->linesize[2];
        for (int x = 0; x < w / 2; ++x) {
            const QPoint p = shownAt(x * 2, y * 2, w, h, rotationDegrees);
            const bool sky = p.y() < shownH / 2;
            cb[x] = uint8_t(sky ? 150 + (p.x() * 10) / std::max(1, shownW / 2) : 110);
            cr[x] = uint8_t(sky ? 118 : 132 + int(10.0f * t));
        }
    }
}

void paintGrey(AVFrame* frame, int luma)
{
    // Row by row, since linesize may be larger than the width. The value 128 in both chroma planes
    // means no colour.
    for (int y = 0; y < frame->height; ++y)
        std::memset(frame->data[0] + qsizetype(y) * frame->linesize[0], luma, size_t(frame->width));
    for (int y = 0; y < frame->height / 2; ++y) {
        std::memset(frame->data[1] + qsizetype(y) * frame->linesize[1], 128, size_t(frame->width / 2));
        std::memset(frame->data[2] + qsizetype(y) * frame->linesize[2], 128, size_t(frame->width / 2));
    }
}

bool drain(Encoding& e, AVStream* stream, QString* error)
{
    for (;;) {
        const int status = avcodec_receive_packet(e.codec, e.packet);
        // Both are normal ends: the encoder wants another frame, or it has been flushed
        // completely.
        if (status == AVERROR(EAGAIN) || status == AVERROR_EOF)
            return true;
        if (status < 0) {
            if (error)
                *error = ffmpegError("encoding", status);
            return false;
        }
        // The encoder counts in frames, but the muxer may have changed the stream's time base when
        // the header was written. At 25 frames per second and a base of 1/12800, timestamp 3
        // becomes 1536.
        av_packet_rescale_ts(e.packet, e.codec->time_base, stream->time_base);
        e.packet->stream_index = stream->index;
        // Takes over the packet's data and leaves it blank, so the same packet can be reused
        // without an unref.
        const int written = av_interleaved_write_frame(e.format, e.packet);
        if (written < 0) {
            if (error)
                *error = ffmpegError("muxing", written);
            return false;
        }
    }
}

}

namespace SampleEncoders {

std::optional<QByteArray> encodeVideo(const VideoOptions& options, QString* error)
{
    muteFfmpeg();
    const auto fail = [&](const QString& why) -> std::optional<QByteArray> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    // 4:2:0 chroma halves both dimensions, so odd sizes are refused before anything is allocated.
    if (options.width <= 0 || options.height <= 0 || options.width % 2 || options.height % 2)
        return fail(QStringLiteral("a yuv420p clip needs an even, positive size"));
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec)
        return fail(QStringLiteral("FFmpeg has no libx264 encoder"));

    Encoding e;
    const char* container = options.container == VideoOptions::Container::Mov ? "mov" : "mp4";
    int status = avformat_alloc_output_context2(&e.format, nullptr, container, nullptr);
    if (status < 0)
        return fail(ffmpegError("container", status));

    e.codec = avcodec_alloc_context3(codec);
    e.codec->width = options.width;
    e.codec->height = options.height;
    e.codec->pix_fmt = AV_PIX_FMT_YUV420P;
    e.codec->time_base = AVRational{1, options.frameRate};
    e.codec->framerate = AVRational{options.frameRate, 1};
    // At most one second between keyframes.
    e.codec->gop_size = options.frameRate;
    e.codec->thread_count = 1; // x264 output depends on its thread count
    // These containers keep the H.264 parameter sets in their header rather than in the packets.
    // The flag has to be set before the codec is opened.
    if (e.format->oformat->flags & AVFMT_GLOBALHEADER)
        e.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    av_opt_set(e.codec->priv_data, "preset", "veryfast", 0);
    av_opt_set(e.codec->priv_data, "crf", "26", 0);
    // libx264's SIMD paths make P-frame decisions that vary with what the process did before (a
    // second clip of the same options could differ); the plain C paths are exact and fast enough here.
    av_opt_set(e.codec->priv_data, "x264-params", "asm=0", 0);
    status = avcodec_open2(e.codec, codec, nullptr);
    if (status < 0)
        return fail(ffmpegError("opening libx264", status));

    AVStream* stream = avformat_new_stream(e.format, nullptr);
    if (!stream)
        return fail(QStringLiteral("FFmpeg could not add a stream"));
    stream->time_base = e.codec->time_base;
    // Must follow avcodec_open2, which produces the parameter sets copied here.
    avcodec_parameters_from_context(stream->codecpar, e.codec);
    // Full turns need no matrix. Like the metadata below, it has to be in place before the header
    // is written.
    if (options.rotationDegrees % 360 != 0) {
        auto* matrix = reinterpret_cast<int32_t*>(
            av_stream_new_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, sizeof(int32_t) * 9));
        if (!matrix)
            return fail(QStringLiteral("FFmpeg could not add the display matrix"));
        // FFmpeg's setter takes the clockwise angle; its getter then reports it counter-clockwise (negated).
        av_display_rotation_set(matrix, double(options.rotationDegrees));
    }
    if (options.creationTime) {
        // The literal 000 extends milliseconds to microseconds: 12:30:05.250 UTC ends in
        // 12:30:05.250000Z.
        const QByteArray when =
            options.creationTime->toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz000Z")).toLatin1();
        av_dict_set(&e.format->metadata, "creation_time", when.constData(), 0);
    }

    Sink sink;
    constexpr int bufferSize = 1 << 16;
    auto* buffer = static_cast<unsigned char*>(av_malloc(bufferSize));
    // The 1 makes the context writable, and no read callback is given. On success the buffer
    // belongs to the context; on failure it is still ours to free.
    e.io = avio_alloc_context(buffer, bufferSize, 1, &sink, nullptr, &Sink::write, &Sink::seek);
    if (!e.io) {
        av_free(buffer);
        return fail(QStringLiteral("FFmpeg could not allocate output"));
    }
    e.format->pb = e.io;
    // Tells libavformat that the caller owns pb.
    e.format->flags |= AVFMT_FLAG_CUSTOM_IO;
    status = avformat_write_header(e.format, nullptr);
    if (status < 0)
        return fail(ffmpegError("writing the header", status));

    e.frame = av_frame_alloc();
    e.packet = av_packet_alloc();
    e.frame->format = AV_PIX_FMT_YUV420P;
    e.frame->width = options.width;
    e.frame->height = options.height;
    status = av_frame_get_buffer(e.frame, 0);
    if (status < 0)
        return fail(ffmpegError("allocating a frame", status));
    // Rounds to the nearest frame, halves upwards: 0.5 seconds at 25 frames per second gives 13.
    // Even a zero duration yields one frame.
    const int frameCount = std::max(1, int(std::lround(options.seconds * options.frameRate)));
    QString why;
    for (int i = 0; i < frameCount; ++i) {
        // The encoder may still hold a reference to the previous picture; this gives the frame its
        // own buffer then, so painting does not alter a queued one.
        status = av_frame_make_writable(e.frame);
        if (status < 0)
            return fail(ffmpegError("allocating a frame", status));
        if (options.picture == VideoOptions::Picture::Scene) {
            paintFrame(e.frame, i, frameCount, options.seed, options.rotationDegrees);
        } else {
            const int step = options.picture == VideoOptions::Picture::RisingGrey ? i : frameCount - 1 - i;
            // With 25 frames rising, steps 0, 12 and 24 give luma 16, 126 and 235. A single frame
            // has step 0 and stays at 16, the maximum avoiding a division by zero.
            paintGrey(e.frame, 16 + int(std::lround(219.0 * step / std::max(1, frameCount - 1))));
        }
        // Counted in frames, matching the codec's time base of one frame.
        e.frame->pts = i;
        status = avcodec_send_frame(e.codec, e.frame);
        if (status < 0)
            return fail(ffmpegError("encoding", status));
        if (!drain(e, stream, &why))
            return fail(why);
    }
    // A null frame starts the flush: the encoder holds frames back for its lookahead, and the
    // drain below collects them.
    avcodec_send_frame(e.codec, nullptr);
    if (!drain(e, stream, &why))
        return fail(why);
    status = av_write_trailer(e.format);
    if (status < 0)
        return fail(ffmpegError("writing the trailer", status));
    // Bytes may wait in the 64 KiB buffer, so they are pushed to the sink before it is copied out.
    avio_flush(e.io);
    return sink.bytes;
}

bool writeVideo(const QString& path, VideoOptions options, QString* error)
{
    // Replaces whatever container the caller put in options, so the content matches the file name.
    options.container = QFileInfo(path).suffix().compare(QLatin1String("mov"), Qt::CaseInsensitive) == 0
        ? VideoOptions::Container::Mov
        : VideoOptions::Container::Mp4;
    const std::optional<QByteArray> bytes = encodeVideo(options, error);
    return bytes && saveFile(path, *bytes, error);
}

bool writeVideo(const QString& path, int width, int height, double seconds, int rotationDegrees, QString* error)
{
    // Everything not given here keeps the defaults of VideoOptions, such as 25 frames per second
    // and the scene picture.
    VideoOptions options;
    options.width = width;
    options.height = height;
    options.seconds = seconds;
    options.rotationDegrees = rotationDegrees;
    return writeVideo(path, options, error);
}

}
