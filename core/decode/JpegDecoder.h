#pragma once

#include <QImage>
#include <QString>
#include <optional>

// JPEG through libjpeg-turbo: DCT-domain scaling to the smallest factor that still covers the bound,
// one smooth resize to the bound, the EXIF orientation and the embedded ICC profile applied.
namespace JpegDecoder {

// Pictures with more pixels than this are refused rather than risk exhausting memory on a forged header.
inline constexpr qint64 maxSourcePixels = 300'000'000;

std::optional<QImage> decode(const QString& path, std::optional<int> maxPixel);

}
