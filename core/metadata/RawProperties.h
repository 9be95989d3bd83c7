#pragma once

#include <QString>
#include <QVariantMap>
#include <chrono>
#include <optional>

// What LibRaw reads of a RAW file's header, as an image property dictionary (ImageIO key names):
// the size of the image a full-size LibRaw decode produces, before orientation ("PixelWidth",
// "PixelHeight"), and in "{Exif}" the capture time, aperture, shutter time, ISO and lens.
// No pixels are unpacked. Absent when LibRaw cannot open the file, or when its parser goes round in
// circles in a damaged file (it reads through a RawStream, which then gives up). Safe from many
// threads at once. Built into the module kestrel-raw.so with LibRaw; the core reaches it through
// RawModule.
namespace RawProperties {

// How long LibRaw may read one file's header before the stream gives up.
inline constexpr std::chrono::seconds readTimeLimit{20};

std::optional<QVariantMap> read(const QString& path);

}
