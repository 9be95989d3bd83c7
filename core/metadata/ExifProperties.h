#pragma once

#include <QString>
#include <QVariantMap>
#include <optional>

// Reads a file's EXIF with Exiv2 (file type recognised by content; HEIF items located by libheif,
// a RAF's EXIF segment found by its header) into an image property
// dictionary with the ImageIO key names and value kinds: top-level "PixelWidth", "PixelHeight",
// "Orientation"; "{Exif}" with "FNumber", "ExposureTime", "ISOSpeedRatings", "LensModel",
// "SubjectArea", "DateTimeOriginal"; "{MakerFuji}" keyed by tag name when the file carries a
// Fujifilm maker note. Absent when Exiv2 cannot read the file. Safe from many threads at once.
namespace ExifProperties {

std::optional<QVariantMap> read(const QString& path);

// Silences Exiv2 and sets up its XMP toolkit for use from many threads. read() calls it; any other
// code in the process that uses Exiv2 (fixture writers, say) must call it first, because the
// toolkit's first initialisation decides whether it is thread-safe.
void prepareExiv2();

}
