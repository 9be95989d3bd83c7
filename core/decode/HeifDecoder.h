#pragma once

#include <QImage>
#include <QString>
#include <optional>

// HEIF / HEIC / HIF through libheif: the primary image with the container's own rotation, mirroring and
// crop (libheif applies them; EXIF orientation is not applied on top), bounded, its ICC or nclx colour
// description converted to sRGB.
namespace HeifDecoder {

std::optional<QImage> decode(const QString& path, std::optional<int> maxPixel);

}
