#pragma once

#include "SampleExif.h"

#include <QByteArray>
#include <QString>
#include <optional>

// Writes a SampleExif with Exiv2. Internal to the sample-card library.
namespace ExifBlock {

// Adds exif (and iccProfile when not empty) to the encoded JPEG or TIFF in file, keeping the tags
// already there. False with *error set when Exiv2 refuses.
bool apply(QByteArray& file, const SampleExif& exif, const QByteArray& iccProfile, QString* error);

// exif as a bare little-endian TIFF structure ("II*\0" first), the payload of a HEIF Exif item.
std::optional<QByteArray> tiffStructure(const SampleExif& exif, QString* error);

// "yyyy:MM:dd HH:mm:ss", the EXIF date form.
QString dateText(const QDateTime& date);

}
