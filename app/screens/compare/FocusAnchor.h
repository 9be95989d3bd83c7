#pragma once

#include "metadata/ImageMetadata.h"

#include <QPointF>
#include <QSize>
#include <QSizeF>
#include <optional>

// Where the camera's focus point lies in the upright picture that is shown. The camera records it
// in stored-picture pixels, before orientation; the picture shown is turned upright and may have
// been decoded at another size than the one the file records.
class FocusAnchor {
public:
    // A point of a stored picture of `storedSize`, in the picture turned upright for the EXIF
    // orientation `code` (1 … 8; any other code leaves it where it is).
    static QPointF upright(QPointF stored, QSizeF storedSize, int code);
    // The primary focus point of `meta` in an upright picture of `picture` pixels; none when the
    // camera recorded none.
    static std::optional<QPointF> inPicture(const ImageMetadata& meta, QSize picture);
};
