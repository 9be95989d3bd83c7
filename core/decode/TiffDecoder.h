#pragma once

#include <QImage>
#include <QString>
#include <optional>

// TIFF through libtiff: the first image of the file, read as RGBA, bounded, its Orientation tag and
// embedded ICC profile applied.
namespace TiffDecoder {

// Pictures above PixelLimit are refused before their raster is allocated; failure, when given,
// receives the reason where the codec knows one.
std::optional<QImage> decode(const QString& path, std::optional<int> maxPixel, QString* failure = nullptr);

}
