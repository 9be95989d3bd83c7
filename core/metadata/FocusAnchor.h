#pragma once

#include "metadata/ImageMetadata.h"

#include <QPointF>
#include <QRectF>
#include <QSize>

// Focus areas carried over from the stored picture to the upright one a view shows. Metadata
// coordinates are in stored pixels before orientation; the shown picture is turned upright and may
// have been decoded at another size than the metadata records.
namespace FocusAnchor {

// The area in the pixels of the upright picture of orientedSize.
QRectF uprightRect(const FocusArea& area, const ImageMetadata& meta, QSize orientedSize);

// Where a 100 % view of the upright picture opens: the primary focus area's centre, else the middle.
QPointF zoomCentre(const ImageMetadata& meta, QSize orientedSize);

}
