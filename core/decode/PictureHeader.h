#pragma once

#include <QSize>
#include <QString>
#include <optional>

// What a picture file says of itself before it is decoded.
namespace PictureHeader {

// How many bytes from the start of a file are read for its header: enough for the largest EXIF
// segment (64 KB) and the camera's other segments that come before the frame header.
inline constexpr qint64 headBytes = 256 * 1024;

// The size of the picture a decode of the file gives at full size, upright (the EXIF orientation
// applied). Known for JPEG files, camera RAW (LibRaw's reading, through the RAW module) and HEIF
// (libheif's, through the HEIF module); none for other formats and for files whose header cannot be read.
std::optional<QSize> uprightSize(const QString& path);

}
