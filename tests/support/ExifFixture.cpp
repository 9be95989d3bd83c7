/*
 * Builds small media files for metadata tests with TurboJPEG, Exiv2, libheif and libavformat.
 * encodeJpeg supplies both the still picture and the movie's single frame, and exifOf turns text
 * tags into Exiv2 data for writeExif and writeHeif. writeExif works on a file that already exists,
 * such as one from writeJpeg. A failed ASSERT returns only from the writer it is in, so a caller
 * carries on unless it checks for fatal failures; encoding and tag value errors are thrown
 * instead.
 */
#include "ExifFixture.h"

#include "ExifProperties.h"

#include <QFile>
#include <exiv2/exiv2.hpp>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <libheif/heif.h>
#include <turbojpeg.h>

extern "C" {
#include <libavformat/avformat.h>
}

namespace ExifFixture {

namespace {

QByteArray encodeJpeg(int width, int height)
{
    // Mid grey, three bytes a pixel without row padding, which is what the pitch of 0 below tells
    // TurboJPEG.
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 3, 128);
    tjhandle encoder = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    const int rc = tjCompress2(encoder, pixels.data(), width, 0, height, TJPF_RGB, &jpeg, &size, TJSAMP_420, 90, 0);
    // Copied before tjFree releases the encoder's buffer; a failed encode gives an empty array,
    // which throws once the cleanup is done.
    QByteArray bytes = rc == 0 ? QByteArray(reinterpret_cast<const char*>(jpeg), static_cast<qsizetype>(size)) : QByteArray();
    tjFree(jpeg);
    tjDestroy(encoder);
    if (bytes.isEmpty())
        throw std::runtime_error("TurboJPEG could not encode the fixture");
    return bytes;
}

}

void writeJpeg(const QString& path, int width, int height)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << qPrintable(path);
    file.write(encodeJpeg(width, height));
}

namespace {

Exiv2::ExifData exifOf(const std::vector<Tag>& tags)
{
    Exiv2::ExifData exif;
    for (const Tag& tag : tags) {
        // ExifKey does not accept XMP keys. writeExif stores them itself; writeHeif leaves them
        // out.
        if (tag.key.rfind("Xmp.", 0) == 0)
            continue;
        const std::unique_ptr<Exiv2::Value> value(Exiv2::Value::create(Exiv2::TypeInfo::typeId(tag.type)).release());
        if (value->read(tag.value) != 0)
            throw std::runtime_error("bad fixture value for " + tag.key);
        // add stores a copy of the value, so the original may be freed at the end of each pass.
        exif.add(Exiv2::ExifKey(tag.key), value.get());
    }
    return exif;
}

}

void writeExif(const QString& path, const std::vector<Tag>& tags)
{
    ExifProperties::prepareExiv2();
    const std::unique_ptr<Exiv2::Image> image(Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString()).release());
    // Loads what the file already holds, so that writeMetadata keeps metadata this function does
    // not replace.
    image->readMetadata();
    for (const Tag& tag : tags)
        if (tag.key.rfind("Xmp.", 0) == 0)
            image->xmpData()[tag.key] = tag.value;
    image->setExifData(exifOf(tags));
    image->writeMetadata();
}

void writeHeif(const QString& path, int width, int height, const std::vector<Tag>& tags)
{
    ExifProperties::prepareExiv2();
    Exiv2::Blob tiff;
    Exiv2::ExifParser::encode(tiff, Exiv2::littleEndian, exifOf(tags));

    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    ASSERT_EQ(heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder).code, heif_error_Ok);
    heif_image* image = nullptr;
    ASSERT_EQ(heif_image_create(width, height, heif_colorspace_YCbCr, heif_chroma_420, &image).code, heif_error_Ok);
    for (const heif_channel channel : {heif_channel_Y, heif_channel_Cb, heif_channel_Cr}) {
        // 4:2:0 halves the chroma planes in both directions, rounded up so that odd sizes are
        // covered: a width of 17 needs 9 chroma columns.
        const int w = channel == heif_channel_Y ? width : (width + 1) / 2;
        const int h = channel == heif_channel_Y ? height : (height + 1) / 2;
        ASSERT_EQ(heif_image_add_plane(image, channel, w, h, 8).code, heif_error_Ok);
        int stride = 0;
        uint8_t* plane = heif_image_get_plane(image, channel, &stride);
        // Rows lie stride bytes apart, which may be more than w, so each is filled on its own.
        for (int y = 0; y < h; ++y)
            std::memset(plane + static_cast<ptrdiff_t>(y) * stride, 128, static_cast<size_t>(w));
    }
    heif_image_handle* handle = nullptr;
    ASSERT_EQ(heif_context_encode_image(context, image, encoder, nullptr, &handle).code, heif_error_Ok);
    // Without EXIF tags the blob is empty and the file gets no EXIF item.
    if (!tiff.empty()) {
        ASSERT_EQ(heif_context_add_exif_metadata(context, handle, tiff.data(), static_cast<int>(tiff.size())).code, heif_error_Ok);
    }
    ASSERT_EQ(heif_context_write_to_file(context, QFile::encodeName(path).constData()).code, heif_error_Ok);
    heif_image_handle_release(handle);
    heif_image_release(image);
    heif_encoder_release(encoder);
    heif_context_free(context);
}

void writeMovie(const QString& path, const char* creationTime)
{
    const QByteArray frame = encodeJpeg(16, 16);
    const QByteArray name = QFile::encodeName(path);
    AVFormatContext* output = nullptr;
    ASSERT_GE(avformat_alloc_output_context2(&output, nullptr, "mov", name.constData()), 0);
    AVStream* stream = avformat_new_stream(output, nullptr);
    stream->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    stream->codecpar->codec_id = AV_CODEC_ID_MJPEG;
    stream->codecpar->width = 16;
    stream->codecpar->height = 16;
    stream->time_base = AVRational{1, 25};
    // Must be set before avformat_write_header, where the muxer picks up the creation time.
    av_dict_set(&output->metadata, "creation_time", creationTime, 0);
    ASSERT_GE(avio_open(&output->pb, name.constData(), AVIO_FLAG_WRITE), 0);
    ASSERT_GE(avformat_write_header(output, nullptr), 0);
    AVPacket* packet = av_packet_alloc();
    ASSERT_EQ(av_new_packet(packet, static_cast<int>(frame.size())), 0);
    std::memcpy(packet->data, frame.constData(), static_cast<size_t>(frame.size()));
    packet->stream_index = stream->index;
    packet->pts = packet->dts = 0;
    // Writing the header may change the stream's time base, so 1/25 s is converted to the one now
    // in force: with 1/12800 it is 512 units.
    packet->duration = av_rescale_q(1, AVRational{1, 25}, stream->time_base);
    packet->flags |= AV_PKT_FLAG_KEY;
    ASSERT_EQ(av_interleaved_write_frame(output, packet), 0);
    av_packet_free(&packet);
    // The trailer completes the movie's index, so the output has to stay open until it is written.
    ASSERT_EQ(av_write_trailer(output), 0);
    avio_closep(&output->pb);
    avformat_free_context(output);
}

}

// x265 keeps two small allocations per encoder it never frees; that is the encoder's, not a fault
// of the code under test, so LeakSanitizer is told to ignore it in every suite that writes HEIFs.
extern "C" const char* __lsan_default_suppressions()
{
    // Matches leaks whose allocation stack passes through a module of this name.
    return "leak:libx265.so\n";
}
