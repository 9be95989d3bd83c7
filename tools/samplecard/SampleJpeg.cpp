/*
 * Compresses a picture to JPEG in memory with TurboJPEG, then lets ExifBlock::apply work on those
 * bytes with the metadata and colour profile. If either step fails, no bytes are returned.
 */
#include "ExifBlock.h"
#include "SampleEncoders.h"
#include "SaveFile.h"

#include <turbojpeg.h>

namespace SampleEncoders {

std::optional<QByteArray> encodeJpeg(const QImage& source, const SampleExif& exif, QString* error,
                                     const QByteArray& iccProfile, int quality)
{
    const QImage image = source.convertToFormat(QImage::Format_RGB888);
    tjhandle handle = tjInitCompress();
    if (!handle) {
        if (error)
            *error = QStringLiteral("TurboJPEG: %1").arg(QString::fromLocal8Bit(tjGetErrorStr2(nullptr)));
        return std::nullopt;
    }
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // With a null buffer TurboJPEG allocates the output itself, so it must go back through tjFree.
    // The row length is passed because QImage pads its rows.
    const int status = tjCompress2(handle, image.constBits(), image.width(), int(image.bytesPerLine()),
                                   image.height(), TJPF_RGB, &buffer, &size, TJSAMP_420, quality, 0);
    std::optional<QByteArray> result;
    if (status == 0)
        result = QByteArray(reinterpret_cast<const char*>(buffer), qsizetype(size));
    else if (error)
        *error = QStringLiteral("TurboJPEG: %1").arg(QString::fromLocal8Bit(tjGetErrorStr2(handle)));
    // Only now, after the bytes have been copied and the handle's error text has been read.
    tjFree(buffer);
    tjDestroy(handle);
    if (result && !ExifBlock::apply(*result, exif, iccProfile, error))
        result.reset();
    return result;
}

bool writeJpeg(const QString& path, const QImage& image, const SampleExif& exif, QString* error,
               const QByteArray& iccProfile, int quality)
{
    const std::optional<QByteArray> bytes = encodeJpeg(image, exif, error, iccProfile, quality);
    return bytes && saveFile(path, *bytes, error);
}

}
