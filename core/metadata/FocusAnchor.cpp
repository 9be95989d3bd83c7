#include "metadata/FocusAnchor.h"

#include "decode/Orientation.h"

#include <algorithm>
#include <cmath>

namespace FocusAnchor {

namespace {

// A stored-picture point (in a stored picture of w × h) in the upright picture, as the orientation
// codes turn it: 2 mirrors, 3 turns half round, 4 flips, 6 turns clockwise, 8 anticlockwise, 5 and 7
// turn and mirror.
QPointF upright(QPointF p, double w, double h, int code)
{
    switch (code) {
    case 2: return {w - p.x(), p.y()};
    case 3: return {w - p.x(), h - p.y()};
    case 4: return {p.x(), h - p.y()};
    case 5: return {p.y(), p.x()};
    case 6: return {h - p.y(), p.x()};
    case 7: return {h - p.y(), w - p.x()};
    case 8: return {p.y(), w - p.x()};
    default: return p;
    }
}

}

QRectF uprightRect(const FocusArea& area, const ImageMetadata& meta, QSize orientedSize)
{
    const int code = meta.orientation.value_or(1);
    const QSizeF stored = Orientation::turnsSideways(code) ? QSizeF(orientedSize.transposed()) : QSizeF(orientedSize);
    // The metadata's pixel size is the frame its coordinates count in; a picture decoded smaller
    // scales them down.
    const double sx = meta.pixelWidth && *meta.pixelWidth > 0 ? stored.width() / *meta.pixelWidth : 1.0;
    const double sy = meta.pixelHeight && *meta.pixelHeight > 0 ? stored.height() / *meta.pixelHeight : 1.0;
    const QPointF centre(area.centre.x() * sx, area.centre.y() * sy);
    // A point's size is empty (QSizeF() is -1 × -1).
    const QSizeF size(std::max(0.0, area.size.width()) * sx, std::max(0.0, area.size.height()) * sy);
    const QPointF a = upright(centre - QPointF(size.width() / 2, size.height() / 2), stored.width(), stored.height(), code);
    const QPointF b = upright(centre + QPointF(size.width() / 2, size.height() / 2), stored.width(), stored.height(), code);
    return QRectF(QPointF(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                  QSizeF(std::abs(b.x() - a.x()), std::abs(b.y() - a.y())));
}

QPointF zoomCentre(const ImageMetadata& meta, QSize orientedSize)
{
    if (const std::optional<FocusArea> primary = meta.primaryFocus())
        return uprightRect(*primary, meta, orientedSize).center();
    return {orientedSize.width() / 2.0, orientedSize.height() / 2.0};
}

}
