#pragma once

#include "decode/ImageFit.h"

#include <QImage>
#include <QString>
#include <optional>

// JPEG through libjpeg-turbo: DCT-domain scaling to the smallest factor that still covers the bound,
// one smooth resize to the bound, the EXIF orientation and the embedded ICC profile applied.
namespace JpegDecoder {

// Damage libjpeg-turbo can decode past (corrupt or missing entropy data, a file cut short) gives the
// picture as far as it goes, marked damaged (DamagedMark); damage it cannot decode past gives none.
// Pictures above PixelLimit are refused from the header alone. failure, when given, receives the
// reason a file gave no picture where the codec knows one.
std::optional<QImage> decode(const QString& path, std::optional<int> maxPixel, QString* failure = nullptr);

// decode() of a JPEG stream already in memory (a RAW file's embedded preview). orientation, when
// given, is applied instead of the stream's own EXIF orientation.
std::optional<QImage> decodeStream(const QByteArray& stream, std::optional<int> maxPixel, QString* failure = nullptr,
                                   std::optional<int> orientation = std::nullopt);

}
