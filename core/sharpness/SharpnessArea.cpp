/*
 * Chooses the rectangle of a picture in which sharpness is judged, and turns such a rectangle into
 * upright coordinates. SharpnessArea::in scales the focus from frame pixels to picture pixels,
 * sets a minimum size from pointSide, and lets centredInside fit the result into the picture. Its
 * rectangle stays in stored orientation; upright is a separate step that maps two corners through
 * uprightPoint. Nothing here keeps state between calls.
 */
#include "sharpness/SharpnessArea.h"

#include <QPoint>
#include <algorithm>
#include <cmath>

namespace {

// A rect of the given size centred on centre, moved (not shrunk) to lie inside bounds where it fits.
QRect centredInside(QPointF centre, QSize size, const QRect& bounds)
{
    // Trimming the size first keeps the upper limit of each clamp below from falling under its
    // lower one, which std::clamp requires.
    const int width = std::min(size.width(), bounds.width());
    const int height = std::min(size.height(), bounds.height());
    int left = int(std::lround(centre.x() - width / 2.0));
    int top = int(std::lround(centre.y() - height / 2.0));
    // QRect::right() is the last column inside, hence the + 1: in a picture 100 wide, a 32 wide
    // rect wanted at 90 moves to 68.
    left = std::clamp(left, bounds.left(), bounds.right() + 1 - width);
    top = std::clamp(top, bounds.top(), bounds.bottom() + 1 - height);
    return QRect(left, top, width, height);
}

QPoint uprightPoint(QPoint p, QSize stored, int orientation)
{
    // Pixel indices end at w - 1 and h - 1. Codes 5 to 8 swap the axes: with 6, stored (0, 0)
    // lands at (h - 1, 0), the top right.
    const int w = stored.width(), h = stored.height();
    switch (orientation) {
    case 2: return {w - 1 - p.x(), p.y()};
    case 3: return {w - 1 - p.x(), h - 1 - p.y()};
    case 4: return {p.x(), h - 1 - p.y()};
    case 5: return {p.y(), p.x()};
    case 6: return {h - 1 - p.y(), p.x()};
    case 7: return {h - 1 - p.y(), w - 1 - p.x()};
    case 8: return {p.y(), w - 1 - p.x()};
    default: return p;
    }
}

}

int SharpnessArea::pointSide(QSize picture)
{
    return std::max(32, std::min(picture.width(), picture.height()) / 8);
}

SharpnessArea SharpnessArea::in(QSize picture, const std::optional<FocusArea>& focus, QSize frame)
{
    const QRect bounds(QPoint(0, 0), picture);
    if (picture.isEmpty())
        return {};
    if (!focus) {
        // Scaling both sides by the root of 0.1 leaves a tenth of the area: 6000 × 4000 gives 1897
        // × 1265.
        const double side = std::sqrt(0.1);
        const QSize middle(std::max(1, int(std::lround(picture.width() * side))),
                           std::max(1, int(std::lround(picture.height() * side))));
        return {centredInside(QPointF(picture.width() / 2.0, picture.height() / 2.0), middle, bounds), Kind::centre};
    }
    const QSize reference = frame.isEmpty() ? picture : frame;
    const double sx = double(picture.width()) / reference.width();
    const double sy = double(picture.height()) / reference.height();
    const QPointF centre(focus->centre.x() * sx, focus->centre.y() * sy);
    const int side = pointSide(picture);
    // One missing dimension is enough to treat the focus as a point.
    const bool point = focus->size.width() <= 0 || focus->size.height() <= 0;
    const QSize size = point ? QSize(side, side)
                             : QSize(std::max(side, int(std::lround(focus->size.width() * sx))),
                                     std::max(side, int(std::lround(focus->size.height() * sy))));
    return {centredInside(centre, size, bounds), point ? Kind::focusPoint : Kind::focusArea};
}

QRect SharpnessArea::upright(const QRect& rect, QSize stored, int orientation)
{
    // bottomRight() is the last pixel inside, so both corners map as pixels and the size is kept,
    // with sides swapped for codes 5 to 8.
    const QPoint a = uprightPoint(rect.topLeft(), stored, orientation);
    const QPoint b = uprightPoint(rect.bottomRight(), stored, orientation);
    // Corners, not QRect::normalized(): that reads a reversed pair as a rect of negative size.
    return QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())), QPoint(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
}

QString SharpnessArea::kindName() const
{
    switch (kind) {
    case Kind::focusArea: return QStringLiteral("focus area");
    case Kind::focusPoint: return QStringLiteral("focus point");
    case Kind::centre: break;
    }
    return QStringLiteral("centre");
}
