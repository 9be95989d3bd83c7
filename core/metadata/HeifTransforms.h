#pragma once

#include <QByteArrayView>
#include <QString>
#include <optional>

// The rotation (irot) and mirroring (imir) a HEIF container asks for on its primary image, as the
// EXIF orientation code (1 … 8) that turns the stored picture the same way. libheif applies these
// when it decodes but does not report them, so they are read from the file's meta box here.
namespace HeifTransforms {

// The code for the primary item of the file at path; none when the file has no readable meta box.
// A primary item without transformations gives 1.
std::optional<int> orientation(const QString& path);

// The same from the body of a meta box (after its 8-byte box header).
std::optional<int> orientationFromMeta(QByteArrayView metaBody);

}
