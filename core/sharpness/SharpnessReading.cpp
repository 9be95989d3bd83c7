/*
 * Scores how sharp one area of a file's picture is, decoding no more than its format calls for.
 * The file's first bytes and extension pick the route: a JPEG's own stream, a RAW's embedded
 * preview, or a whole decode, which also catches whatever the first two could not read. Each route
 * places the area in stored orientation from the primary focus and the frame size, then passes
 * those pixels to SharpnessScore.
 */
#include "sharpness/SharpnessReading.h"

#include "decode/ImageDecoder.h"
#include "decode/Orientation.h"
#include "decode/SourceFile.h"
#include "decode/SourceFormat.h"
#include "media/MediaExtensions.h"
#include "modules/RawModule.h"
#include "sharpness/JpegLuma.h"
#include "sharpness/SharpnessScore.h"

#include <algorithm>

namespace {

// Gives an empty size unless both dimensions are present and positive; of() tests for that to fall
// back on the sensor's size.
QSize frameOf(const ImageMetadata& metadata)
{
    if (metadata.pixelWidth && metadata.pixelHeight && *metadata.pixelWidth > 0 && *metadata.pixelHeight > 0)
        return QSize(*metadata.pixelWidth, *metadata.pixelHeight);
    return {};
}

std::optional<SharpnessReading> fromJpeg(const QByteArray& stream, const ImageMetadata& metadata, QSize frame,
                                         SharpnessReading::Source source)
{
    // The size comes before any pixels, since the area must be placed in the picture before read()
    // can be told which rectangle to decode.
    const std::optional<QSize> size = JpegLuma::size(stream);
    if (!size)
        return std::nullopt;
    SharpnessReading reading;
    reading.area = SharpnessArea::in(*size, metadata.primaryFocus(), frame);
    const std::optional<JpegLuma::Picture> picture = JpegLuma::read(stream, reading.area.rect);
    if (!picture)
        return std::nullopt;
    reading.score = SharpnessScore::of(picture->luma);
    reading.picture = *size;
    reading.source = source;
    return reading;
}

// The RAW's embedded preview when it is at least half the sensor's size on the longer side; none
// otherwise, or when the file does not open as a RAW (or LibRaw's module cannot be loaded).
std::optional<QByteArray> largePreview(const QString& path, QSize& sensor)
{
    const RawFunctions* raw = RawModule::functions();
    if (!raw)
        return std::nullopt;
    std::optional<RawPreviewBytes> preview = raw->previewBytes(path);
    if (!preview)
        return std::nullopt;
    sensor = preview->sensor;
    const std::optional<QSize> size = JpegLuma::size(preview->jpeg);
    // Longer sides are compared, so a turned preview passes the same test. For a 6000 × 4000
    // sensor, a 3000-pixel preview passes (6000 < 6000 is false) and a 1620-pixel one fails (3240
    // < 6000).
    if (!size || 2 * std::max(size->width(), size->height()) < std::max(sensor.width(), sensor.height()))
        return std::nullopt;
    return std::move(preview->jpeg);
}

std::optional<SharpnessReading> fromFullDecode(const QString& path, const ImageMetadata& metadata, QSize frame)
{
    const std::optional<QImage> image = ImageDecoder::decode(path, std::nullopt);
    if (!image || image->isNull())
        return std::nullopt;
    // Decoders hand out upright pictures; focus areas are given in the stored orientation.
    const int orientation = metadata.orientation.value_or(1);
    // An upright 4000 × 6000 picture that was turned sideways is stored as 6000 × 4000.
    const QSize stored = Orientation::turnsSideways(orientation) ? image->size().transposed() : image->size();
    SharpnessReading reading;
    reading.area = SharpnessArea::in(stored, metadata.primaryFocus(), frame);
    // The decoded pixels are upright, so the area is mapped over for the crop alone; the reading
    // keeps it as stored.
    const QRect upright = SharpnessArea::upright(reading.area.rect, stored, orientation);
    reading.score = SharpnessScore::of(image->copy(upright));
    reading.picture = stored;
    reading.source = SharpnessReading::Source::fullDecode;
    return reading;
}

}

std::optional<SharpnessReading> SharpnessReading::of(const QString& path, const ImageMetadata& metadata)
{
    const QByteArray head = SourceFile::head(path, SourceFormats::headBytes);
    if (head.isEmpty())
        return std::nullopt;
    const QSize frame = frameOf(metadata);
    switch (SourceFormats::detect(head, MediaExtensions::upperExtension(path))) {
    case SourceFormat::jpeg:
        if (const std::optional<QByteArray> stream = SourceFile::read(path))
            if (std::optional<SharpnessReading> reading = fromJpeg(*stream, metadata, frame, Source::jpegCrop))
                return reading;
        // A stream that could not be read or measured still gets its chance in the full decode
        // below.
        break;
    case SourceFormat::raw: {
        // Filled by largePreview() before fromJpeg() is called, so it can stand in for a frame
        // size the metadata lacks.
        QSize sensor;
        if (const std::optional<QByteArray> preview = largePreview(path, sensor))
            if (std::optional<SharpnessReading> reading =
                    fromJpeg(*preview, metadata, frame.isEmpty() ? sensor : frame, Source::rawPreview))
                return reading;
        break;
    }
    case SourceFormat::heif:
    case SourceFormat::tiff:
    case SourceFormat::unknown:
        break;
    }
    return fromFullDecode(path, metadata, frame);
}

QString SharpnessReading::sourceName() const
{
    switch (source) {
    case Source::jpegCrop: return QStringLiteral("JPEG crop");
    case Source::rawPreview: return QStringLiteral("RAW preview");
    case Source::fullDecode: break;
    }
    return QStringLiteral("full decode");
}
