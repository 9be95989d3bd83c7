/*
 * Picks the camera maker's dictionary from the image properties and converts its focus record into
 * areas in stored pixels. Canon records go to CanonAfInfo with the picture size and an EOS flag,
 * while Panasonic positions are scaled here. Missing or malformed input gives an empty list.
 */
#include "metadata/MakerNoteFocus.h"

#include "metadata/CanonAfInfo.h"
#include "metadata/PropertyValue.h"

#include <QVariantList>

namespace MakerNoteFocus {

namespace {

std::vector<FocusArea> canonAreas(const QVariantMap& note, QSize pictureSize)
{
    const std::optional<QList<int>> record = PropertyValue::integerList(note.value(QStringLiteral("AFInfo")));
    if (!record)
        return {};
    // A missing or non-text model counts as not EOS.
    const bool eos = PropertyValue::text(note.value(QStringLiteral("Model")))
                         .value_or(QString())
                         .contains(QLatin1String("EOS"), Qt::CaseInsensitive);
    return CanonAfInfo::parse(*record, pictureSize, eos);
}

// The primary AF area's centre as fractions of the frame; values outside 0…1 (the cameras write
// 16777216 for none) mean no area.
std::vector<FocusArea> panasonicAreas(const QVariantMap& note, QSize pictureSize)
{
    const QVariantList position = note.value(QStringLiteral("AFPointPosition")).toList();
    // toList gives an empty list for a value of another kind, so this also covers a missing key.
    if (position.size() != 2)
        return {};
    const std::optional<double> x = PropertyValue::number(position.at(0));
    const std::optional<double> y = PropertyValue::number(position.at(1));
    if (!x || !y || *x < 0 || *x > 1 || *y < 0 || *y > 1)
        return {};
    FocusArea area;
    // 0.5 and 0.25 on a 6000 × 4000 picture become 3000 and 1000.
    area.centre = QPointF(*x * pictureSize.width(), *y * pictureSize.height());
    area.source = FocusArea::Source::MakerNote;
    return {area};
}

}

std::vector<FocusArea> areas(const QVariantMap& properties, QSize pictureSize)
{
    if (pictureSize.width() <= 0 || pictureSize.height() <= 0)
        return {};
    // A Canon dictionary settles the result even when it yields no areas; Panasonic is not tried
    // then.
    if (const std::optional<QVariantMap> canon = PropertyValue::dictionary(properties.value(QStringLiteral("{MakerCanon}"))))
        return canonAreas(*canon, pictureSize);
    if (const std::optional<QVariantMap> panasonic =
            PropertyValue::dictionary(properties.value(QStringLiteral("{MakerPanasonic}"))))
        return panasonicAreas(*panasonic, pictureSize);
    return {};
}

}
