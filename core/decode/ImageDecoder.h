#pragma once

#include <QImage>
#include <QString>
#include <optional>

// Kestrel's codecs behind one entry point. Blocking: callers run these on a decode pool.
namespace ImageDecoder {

inline constexpr int posterMaxPixel = 256;

// The file at url decoded from its full image, upright, in sRGB, its longer side at most maxPixel
// (none: full size). None when the file cannot be decoded. A picture drawn from damaged data comes
// back marked (DamagedMark).
std::optional<QImage> decode(const QString& url, std::optional<int> maxPixel);

// decode(), with the reason for a failure put into failure where a codec knows one (left empty
// where it does not).
std::optional<QImage> decodeExplained(const QString& url, std::optional<int> maxPixel, QString& failure);

// The first frame of a clip, upright, fitted inside posterMaxPixel × posterMaxPixel.
std::optional<QImage> videoPosterFrame(const QString& url);

}
