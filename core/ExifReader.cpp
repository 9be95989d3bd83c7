/*
 * Produces one metadata record per file, by two routes. Videos get a capture date only, while
 * pictures are first read into a property map that is then translated field by field. For RAW
 * files that map combines what Exiv2 and LibRaw report. The translation works on the map alone, so
 * it can run without a file.
 */
#include "ExifReader.h"

#include "ExifProperties.h"
#include "FujiMakerNote.h"
#include "MediaExtensions.h"
#include "PropertyValue.h"
#include "RawProperties.h"
#include "VideoCreationDate.h"

#include <QDate>
#include <QTime>

namespace {

// EXIF capture times carry no zone: the camera's wall-clock time is read as if it were UTC.
// Only the exact "yyyy:MM:dd HH:mm:ss" form is accepted.
std::optional<QDateTime> captureDate(const QString& text)
{
    // Ten characters of date, a blank at index 10 and eight of time make 19; checking the blank
    // matters because the two cuts below skip over it.
    if (text.size() != 19 || text.at(10) != QLatin1Char(' '))
        return std::nullopt;
    const QDate date = QDate::fromString(text.left(10), QStringLiteral("yyyy:MM:dd"));
    const QTime time = QTime::fromString(text.mid(11), QStringLiteral("HH:mm:ss"));
    // A date of all zeros has the right length but is rejected here, as there is no month zero.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, Qt::UTC);
}

std::optional<QVariantMap> imageProperties(const QString& path)
{
    std::optional<QVariantMap> properties = ExifProperties::read(path);
    if (!MediaExtensions::isRaw(MediaExtensions::upperExtension(path)))
        return properties;
    // A RAW file's pixel size is what LibRaw's full decode yields, and LibRaw also stands in for
    // the RAW kinds Exiv2 cannot read.
    std::optional<QVariantMap> raw = RawProperties::read(path);
    if (!properties)
        return raw;
    // Width and height are replaced together, so the pair never mixes two sources; all other
    // properties stay as Exiv2 gave them.
    if (raw && raw->contains(QStringLiteral("PixelWidth"))) {
        properties->insert(QStringLiteral("PixelWidth"), raw->value(QStringLiteral("PixelWidth")));
        properties->insert(QStringLiteral("PixelHeight"), raw->value(QStringLiteral("PixelHeight")));
    }
    return properties;
}

}

ImageMetadata ExifReader::metadataFromProperties(const QVariantMap& properties)
{
    ImageMetadata m;
    m.pixelWidth = PropertyValue::integer(properties.value(QStringLiteral("PixelWidth")));
    m.pixelHeight = PropertyValue::integer(properties.value(QStringLiteral("PixelHeight")));
    m.orientation = PropertyValue::integer(properties.value(QStringLiteral("Orientation")));

    // A missing dictionary becomes an empty map, so the lookups below need no check of their own.
    const QVariantMap exif = PropertyValue::dictionary(properties.value(QStringLiteral("{Exif}"))).value_or(QVariantMap{});
    m.aperture = PropertyValue::number(exif.value(QStringLiteral("FNumber")));
    m.exposureTime = PropertyValue::number(exif.value(QStringLiteral("ExposureTime")));
    if (const std::optional<QList<int>> iso = PropertyValue::integerList(exif.value(QStringLiteral("ISOSpeedRatings")));
        iso && !iso->isEmpty())
        m.iso = iso->first();
    m.lensModel = PropertyValue::text(exif.value(QStringLiteral("LensModel")));
    // Only the first two numbers, the centre, are kept: 3000, 2000, 400, 300 gives the point
    // (3000, 2000). A shorter list leaves the field unset.
    if (const std::optional<QList<int>> area = PropertyValue::integerList(exif.value(QStringLiteral("SubjectArea")));
        area && area->size() >= 2)
        m.subjectArea = QPointF(area->at(0), area->at(1));
    if (const std::optional<QString> date = PropertyValue::text(exif.value(QStringLiteral("DateTimeOriginal"))))
        m.captureDate = captureDate(*date);

    m.fuji = FujiMakerNote::parse(properties);
    return m;
}

std::optional<ImageMetadata> ExifReader::metadata(const QString& url) const
{
    // A video yields a record even when no date was found; only pictures can end in none.
    if (MediaExtensions::isVideo(MediaExtensions::upperExtension(url))) {
        ImageMetadata m;
        m.captureDate = VideoCreationDate::read(url);
        return m;
    }
    const std::optional<QVariantMap> properties = imageProperties(url);
    if (!properties)
        return std::nullopt;
    return metadataFromProperties(*properties);
}
