#pragma once

#include <QImage>
#include <QString>
#include <optional>

// TIFF through libtiff: the first image of the file, read as RGBA, bounded, its Orientation tag and
// embedded ICC profile applied.
namespace TiffDecoder {

inline constexpr qint64 maxSourcePixels = 300'000'000;

std::optional<QImage> decode(const QString& path, std::optional<int> maxPixel);

}
