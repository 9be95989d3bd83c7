#pragma once

#include <QImage>
#include <QString>
#include <optional>

// HEIF / HEIC / HIF through libheif: the primary image with the container's own rotation, mirroring and
// crop (libheif applies them; EXIF orientation is not applied on top), bounded, its ICC or nclx colour
// description converted to sRGB.
namespace HeifDecoder {

// The file is read into memory through a checked regular file. Pictures above PixelLimit are refused
// before decoding; failure, when given, receives the reason where the codec knows one.
std::optional<QImage> decode(const QString& path, std::optional<int> maxPixel, QString* failure = nullptr);

}
