#pragma once

#include <QImage>
#include <QString>
#include <optional>

// Camera RAW through LibRaw: demosaiced at half size whenever half size still covers the bound, white
// balanced as shot, rendered to 8-bit sRGB (primaries and tone curve) at the recorded exposure, with
// LibRaw's own orientation, bounded.
namespace RawDecoder {

std::optional<QImage> decode(const QString& path, std::optional<int> maxPixel);

// Whether a RAW of the given sensor size is demosaiced at half size for this bound.
bool decodesAtHalfSize(int width, int height, std::optional<int> maxPixel);

}
