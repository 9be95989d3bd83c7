#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The EXIF block (TIFF structure, Fujifilm maker note included) of a RAF file's embedded JPEG,
// found through the RAF header and the JPEG's segment markers. Only the header, the markers and
// the EXIF segment are read; Exiv2's own RAF reader loads the whole embedded JPEG (megabytes).
namespace RafExif {

std::optional<QByteArray> read(const QString& path);

}
