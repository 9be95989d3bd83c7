#pragma once

#include "metadata/FocusArea.h"
#include "metadata/FujiSettings.h"

#include <QDateTime>
#include <QPointF>
#include <QString>
#include <optional>
#include <vector>

// What the camera recorded about one file. Every field may be absent.
struct ImageMetadata {
    std::optional<int> pixelWidth;
    std::optional<int> pixelHeight;
    std::optional<double> aperture;
    std::optional<double> exposureTime;
    std::optional<int> iso;
    std::optional<QString> lensModel;
    std::optional<QDateTime> captureDate;
    // Focus position in stored-image pixels, origin top left, before orientation.
    std::optional<QPointF> subjectArea;
    // Where the camera focused, most trusted source first; empty when it did not say.
    std::vector<FocusArea> focusAreas;
    std::optional<int> orientation;
    std::optional<FujiSettings> fuji;

    // The shutter time for display.
    std::optional<QString> shutterString() const;
    // The area to judge focus on: the first in focus, else the first; none without areas.
    std::optional<FocusArea> primaryFocus() const;

    friend bool operator==(const ImageMetadata&, const ImageMetadata&) = default;
};
