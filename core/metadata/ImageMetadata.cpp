/*
 * Derives the shutter text and the focus area that counts from the recorded metadata.
 */
#include "metadata/ImageMetadata.h"

#include <cmath>

std::optional<QString> ImageMetadata::shutterString() const
{
    // The negated comparison also rejects NaN.
    if (!exposureTime || !(*exposureTime > 0))
        return std::nullopt;
    // 0.5 gives 0.5s; shorter times become fractions, so 0.004 gives 1/250s.
    if (*exposureTime >= 0.4)
        return QString::asprintf("%.1fs", *exposureTime);
    // std::llround rounds halves away from zero.
    return QStringLiteral("1/") + QString::number(std::llround(1.0 / *exposureTime)) + QLatin1Char('s');
}

std::optional<FocusArea> ImageMetadata::primaryFocus() const
{
    for (const FocusArea& area : focusAreas)
        if (area.inFocus)
            return area;
    if (focusAreas.empty())
        return std::nullopt;
    return focusAreas.front();
}
