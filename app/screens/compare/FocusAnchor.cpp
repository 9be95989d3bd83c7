#include "screens/compare/FocusAnchor.h"

namespace {

bool quarterTurned(int code) { return code >= 5 && code <= 8; }

}

// As Orientation::upright turns the pixels: stored row 0 / column 0 end up on the side the code names.
QPointF FocusAnchor::upright(QPointF p, QSizeF stored, int code)
{
    const double w = stored.width();
    const double h = stored.height();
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

std::optional<QPointF> FocusAnchor::inPicture(const ImageMetadata& meta, QSize picture)
{
    const std::optional<FocusArea> focus = meta.primaryFocus();
    if (!focus || picture.isEmpty())
        return std::nullopt;
    const int code = meta.orientation.value_or(1);
    // The size the camera's pixels count in; without one, the picture's own, stored as it was.
    QSizeF stored = quarterTurned(code) ? QSizeF(picture.height(), picture.width()) : QSizeF(picture);
    if (meta.pixelWidth && meta.pixelHeight && *meta.pixelWidth > 0 && *meta.pixelHeight > 0)
        stored = QSizeF(*meta.pixelWidth, *meta.pixelHeight);
    const QPointF turned = upright(focus->centre, stored, code);
    const QSizeF turnedSize = quarterTurned(code) ? stored.transposed() : stored;
    return QPointF(turned.x() * picture.width() / turnedSize.width(),
                   turned.y() * picture.height() / turnedSize.height());
}
