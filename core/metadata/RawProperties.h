#pragma once

#include <QString>
#include <QVariantMap>
#include <optional>

// What LibRaw reads of a RAW file's header, as an image property dictionary (ImageIO key names):
// the size of the image a full-size LibRaw decode produces, before orientation ("PixelWidth",
// "PixelHeight"), and in "{Exif}" the capture time, aperture, shutter time, ISO and lens.
// No pixels are unpacked. Absent when LibRaw cannot open the file. Safe from many threads at once.
namespace RawProperties {

std::optional<QVariantMap> read(const QString& path);

}
