#include "ExifFixture.h"

#include "ExifProperties.h"

#include <QFile>
#include <exiv2/exiv2.hpp>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <turbojpeg.h>

extern "C" {
#include <libavformat/avformat.h>
}

namespace ExifFixture {

namespace {

QByteArray encodeJpeg(int width, int height)
{
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 3, 128);
    tjhandle encoder = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    const int rc = tjCompress2(encoder, pixels.data(), width, 0, height, TJPF_RGB, &jpeg, &size, TJSAMP_420, 90, 0);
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

void writeExif(const QString& path, const std::vector<Tag>& tags)
{
    ExifProperties::prepareExiv2();
    const std::unique_ptr<Exiv2::Image> image(Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString()).release());
    image->readMetadata();
    Exiv2::ExifData exif;
    for (const Tag& tag : tags) {
        if (tag.key.rfind("Xmp.", 0) == 0) {
            image->xmpData()[tag.key] = tag.value;
            continue;
        }
        const std::unique_ptr<Exiv2::Value> value(Exiv2::Value::create(Exiv2::TypeInfo::typeId(tag.type)).release());
        if (value->read(tag.value) != 0)
            throw std::runtime_error("bad fixture value for " + tag.key);
        exif.add(Exiv2::ExifKey(tag.key), value.get());
    }
    image->setExifData(exif);
    image->writeMetadata();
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
    av_dict_set(&output->metadata, "creation_time", creationTime, 0);
    ASSERT_GE(avio_open(&output->pb, name.constData(), AVIO_FLAG_WRITE), 0);
    ASSERT_GE(avformat_write_header(output, nullptr), 0);
    AVPacket* packet = av_packet_alloc();
    ASSERT_EQ(av_new_packet(packet, static_cast<int>(frame.size())), 0);
    std::memcpy(packet->data, frame.constData(), static_cast<size_t>(frame.size()));
    packet->stream_index = stream->index;
    packet->pts = packet->dts = 0;
    packet->duration = av_rescale_q(1, AVRational{1, 25}, stream->time_base);
    packet->flags |= AV_PKT_FLAG_KEY;
    ASSERT_EQ(av_interleaved_write_frame(output, packet), 0);
    av_packet_free(&packet);
    ASSERT_EQ(av_write_trailer(output), 0);
    avio_closep(&output->pb);
    avformat_free_context(output);
}

}
