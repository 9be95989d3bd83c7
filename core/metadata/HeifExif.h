#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The primary image of a HEIF file as libheif reads it: its stored size (the picture libheif decodes,
// before the container's rotation and mirroring), the orientation those amount to, and its EXIF block
// (TIFF structure), when it has one. Exiv2 0.27 cannot follow the item locations that libheif itself
// writes, so HEIF files are opened with libheif. No image data is decoded.
namespace HeifExif {

struct Primary {
    int width = 0;
    int height = 0;
    int containerOrientation = 1; // EXIF code of the container's irot/imir; 1 without them
    QByteArray exif; // empty when the image carries no EXIF
};

std::optional<Primary> read(const QString& path);

}
