#include "metadata/ExifReader.h"

#include "metadata/ExifProperties.h"
#include "metadata/FujiMakerNote.h"
#include "metadata/MakerNoteFocus.h"
#include "media/MediaExtensions.h"
#include "metadata/PropertyValue.h"
#include "metadata/VideoCreationDate.h"
#include "modules/RawModule.h"

#include <QDate>
#include <QTime>
#include <utility>

namespace {

// Two to four ASCII digits at text[at...] as a number, or -1.
int digits(const QString& text, qsizetype at, qsizetype count)
{
    int n = 0;
    for (qsizetype i = at; i < at + count; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9')
            return -1;
        n = n * 10 + (c - u'0');
    }
    return n;
}

// EXIF capture times carry no zone: the camera's wall-clock time is read as if it were UTC.
// Only the exact "yyyy:MM:dd HH:mm:ss" form is accepted.
std::optional<QDateTime> captureDate(const QString& text)
{
    if (text.size() != 19)
        return std::nullopt;
    for (const auto& [at, separator] : {std::pair{4, u':'}, {7, u':'}, {10, u' '}, {13, u':'}, {16, u':'}})
        if (text.at(at) != QChar(separator))
            return std::nullopt;
    const QDate date(digits(text, 0, 4), digits(text, 5, 2), digits(text, 8, 2));
    const int hour = digits(text, 11, 2), minute = digits(text, 14, 2), second = digits(text, 17, 2);
    if (!date.isValid() || digits(text, 0, 4) < 0 || !QTime::isValid(hour, minute, second, 0))
        return std::nullopt;
    return QDateTime(date, QTime(hour, minute, second), Qt::UTC);
}

// SubjectArea holds a point (x, y), a circle (x, y, diameter) or a rectangle (centre x, y, width, height).
FocusArea subjectFocusArea(const QList<int>& values)
{
    FocusArea area;
    area.centre = QPointF(values.at(0), values.at(1));
    if (values.size() == 3)
        area.size = QSizeF(values.at(2), values.at(2));
    else if (values.size() >= 4)
        area.size = QSizeF(values.at(2), values.at(3));
    return area;
}

// SubSecTimeOriginal is the decimal fraction of the second as digits ("5" is 0.5 s, "045" is 45 ms),
// often padded with spaces; anything else adds nothing.
qint64 milliseconds(const QString& fraction)
{
    const QString head = fraction.trimmed().left(3);
    if (head.isEmpty() || digits(head, 0, head.size()) < 0)
        return 0;
    return digits((head + QStringLiteral("00")).left(3), 0, 3);
}

std::optional<QVariantMap> imageProperties(const QString& path)
{
    std::optional<QVariantMap> properties = ExifProperties::read(path);
    if (!MediaExtensions::isRaw(MediaExtensions::upperExtension(path)))
        return properties;
    // A RAW file's pixel size is what LibRaw's full decode yields, and LibRaw also stands in for
    // the RAW kinds Exiv2 cannot read. Without LibRaw's module, Exiv2's word is all there is.
    const RawFunctions* libRaw = RawModule::functions();
    std::optional<QVariantMap> raw = libRaw ? libRaw->properties(path) : std::nullopt;
    if (!properties)
        return raw;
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

    const QVariantMap exif = PropertyValue::dictionary(properties.value(QStringLiteral("{Exif}"))).value_or(QVariantMap{});
    m.aperture = PropertyValue::number(exif.value(QStringLiteral("FNumber")));
    m.exposureTime = PropertyValue::number(exif.value(QStringLiteral("ExposureTime")));
    if (const std::optional<QList<int>> iso = PropertyValue::integerList(exif.value(QStringLiteral("ISOSpeedRatings")));
        iso && !iso->isEmpty())
        m.iso = iso->first();
    m.lensModel = PropertyValue::text(exif.value(QStringLiteral("LensModel")));
    if (const std::optional<QList<int>> area = PropertyValue::integerList(exif.value(QStringLiteral("SubjectArea")));
        area && area->size() >= 2) {
        m.subjectArea = QPointF(area->at(0), area->at(1));
        m.focusAreas.push_back(subjectFocusArea(*area));
    }
    if (const std::optional<QString> date = PropertyValue::text(exif.value(QStringLiteral("DateTimeOriginal"))))
        m.captureDate = captureDate(*date);
    if (m.captureDate)
        if (const std::optional<QString> fraction = PropertyValue::text(exif.value(QStringLiteral("SubsecTimeOriginal"))))
            m.captureDate = m.captureDate->addMSecs(milliseconds(*fraction));

    // The maker note's areas follow the standard tag's, which is trusted first.
    if (m.pixelWidth && m.pixelHeight)
        for (const FocusArea& area : MakerNoteFocus::areas(properties, QSize(*m.pixelWidth, *m.pixelHeight)))
            m.focusAreas.push_back(area);
    m.fuji = FujiMakerNote::parse(properties);
    return m;
}

std::optional<ImageMetadata> ExifReader::metadata(const QString& url) const
{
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
