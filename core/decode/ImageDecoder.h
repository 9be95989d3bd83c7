#pragma once

#include <QImage>
#include <QString>
#include <optional>

// Kestrel's codecs behind one entry point. Blocking: callers run these on a decode pool.
namespace ImageDecoder {

inline constexpr int posterMaxPixel = 256;

// The file at url decoded from its full image, upright, in sRGB, its longer side at most maxPixel
// (none: full size). None when the file cannot be decoded.
std::optional<QImage> decode(const QString& url, std::optional<int> maxPixel);

// The first frame of a clip, upright, fitted inside posterMaxPixel × posterMaxPixel.
std::optional<QImage> videoPosterFrame(const QString& url);

}
