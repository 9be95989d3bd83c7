/*
 * Chooses a codec from a file's first bytes together with its extension, and passes on that
 * codec's picture or its reason for failing. JPEG and TIFF are decoded by direct calls, while HEIF
 * and RAW go through function tables that are null when their module could not be loaded. Clips
 * take a separate path through the FFmpeg module.
 */
#include "decode/ImageDecoder.h"

#include "decode/JpegDecoder.h"
#include "media/MediaExtensions.h"
#include "decode/SourceFile.h"
#include "decode/SourceFormat.h"
#include "decode/TiffDecoder.h"
#include "modules/FfmpegModule.h"
#include "modules/HeifModule.h"
#include "modules/RawModule.h"

#include <QCoreApplication>

namespace {

// The RAW module's previews are decoded here, into this program's picture buffers.
std::optional<QImage> rawPreview(const QByteArray& jpeg, std::optional<int> maxPixel, int orientation)
{
    // The orientation given by the RAW module replaces the preview's own EXIF value; a reason for
    // failure is not passed back.
    return JpegDecoder::decodeStream(jpeg, maxPixel, nullptr, orientation);
}

}

namespace ImageDecoder {

std::optional<QImage> decode(const QString& url, std::optional<int> maxPixel)
{
    QString ignored;
    return decodeExplained(url, maxPixel, ignored);
}

std::optional<QImage> decodeExplained(const QString& url, std::optional<int> maxPixel, QString& failure)
{
    // Cleared first, so a string the caller reuses cannot keep an earlier file's reason. An
    // unreadable file or unknown format leaves it empty.
    failure.clear();
    const QByteArray head = SourceFile::head(url, SourceFormats::headBytes);
    if (head.isEmpty())
        return std::nullopt;
    std::optional<QImage> image;
    switch (SourceFormats::detect(head, MediaExtensions::upperExtension(url))) {
    case SourceFormat::jpeg: image = JpegDecoder::decode(url, maxPixel, &failure); break;
    case SourceFormat::heif:
        if (const HeifFunctions* heif = HeifModule::functions())
            image = heif->decode(url, maxPixel, &failure);
        else
            failure = QCoreApplication::translate("DecodeFailure", "the HEIF decoder could not be loaded: %1")
                          .arg(HeifModule::loadError());
        break;
    case SourceFormat::tiff: image = TiffDecoder::decode(url, maxPixel, &failure); break;
    case SourceFormat::raw:
        if (const RawFunctions* raw = RawModule::functions())
            image = raw->decode(url, maxPixel, &rawPreview, &failure);
        else
            failure = QCoreApplication::translate("DecodeFailure", "the RAW decoder could not be loaded: %1")
                          .arg(RawModule::loadError());
        break;
    case SourceFormat::unknown: break;
    }
    // An optional holding a null image becomes an empty one, so callers need only one test.
    if (image && image->isNull())
        return std::nullopt;
    return image;
}

std::optional<QImage> videoPosterFrame(const QString& url)
{
    const FfmpegFunctions* ffmpeg = FfmpegModule::functions();
    return ffmpeg ? ffmpeg->posterFrame(url, posterMaxPixel) : std::nullopt;
}

}
