#pragma once

#include "metadata/FujiSettings.h"

#include <QDateTime>
#include <QPointF>
#include <QString>
#include <optional>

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
    std::optional<int> orientation;
    std::optional<FujiSettings> fuji;

    // The shutter time for display.
    std::optional<QString> shutterString() const;

    friend bool operator==(const ImageMetadata&, const ImageMetadata&) = default;
};
