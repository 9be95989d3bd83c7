/*
 * Paints one review cell in layers: the picture clipped to rounded corners, then the outline, then
 * the name plate. coverSize belongs to the same drawing: the caller scales the thumbnail with it
 * beforehand, so paint only has to centre the pixmap and let the clip cut off the excess.
 */
#include "screens/review/ReviewCell.h"

#include "screens/common/Style.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

void ReviewCell::paint(QPainter& painter, const QRectF& cell) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath rounded;
    rounded.addRoundedRect(cell, cornerRadius, cornerRadius);

    // The inner save and restore confine the clip to the picture. With the clip still set, the
    // outline would lose its outer half.
    painter.save();
    painter.setClipPath(rounded);
    if (thumb.isNull()) {
        painter.fillRect(cell, QColor(128, 128, 128, 51)); // gray at 0.2
    } else {
        // Centred and cropped to the cell: the picture covers it.
        const QSizeF shown = thumb.deviceIndependentSize();
        const QPointF origin(cell.center().x() - shown.width() / 2, cell.center().y() - shown.height() / 2);
        painter.drawPixmap(origin, thumb);
    }
    painter.restore();

    if (selected) {
        // The stroke is centred on the edge, half of it inside the clipped picture.
        painter.setPen(QPen(Qt::white, outlineWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(rounded);
    }

    // The file name on a dark plate, 4 points in from the bottom-left corner.
    const QFont font = Style::monospaced(10);
    const QFontMetricsF metrics(font);
    const double padding = 4, inset = 4;
    // Kept at zero or more, since a cell narrower than 16 points would otherwise give the elision
    // a negative width.
    const double maxTextWidth = std::max(0.0, cell.width() - 2 * inset - 2 * padding);
    const QString text = metrics.elidedText(filename, Qt::ElideMiddle, maxTextWidth);
    const QSizeF plate(metrics.horizontalAdvance(text) + 2 * padding, metrics.height() + 2 * padding);
    const QRectF plateRect(cell.left() + inset, cell.bottom() - inset - plate.height(), plate.width(), plate.height());
    QPainterPath plateShape;
    plateShape.addRoundedRect(plateRect, 3, 3);
    painter.fillPath(plateShape, QColor(0, 0, 0, 153)); // black at 0.6
    painter.setFont(font);
    painter.setPen(Style::primary());
    painter.drawText(plateRect.adjusted(padding, padding, -padding, -padding), Qt::AlignLeft | Qt::AlignVCenter, text);
    painter.restore();
}

QSize ReviewCell::coverSize(QSize picture, QSizeF cell, qreal devicePixelRatio)
{
    if (picture.isEmpty() || cell.isEmpty())
        return {};
    // The larger ratio wins, so neither side falls short of the cell. A 160×120 picture in a
    // 150×100 cell at pixel ratio 2 gets max(0.9375, 0.833) × 2 = 1.875 and becomes 300×225
    // pixels, or 150×112.5 points.
    const double scale = std::max(cell.width() / picture.width(), cell.height() / picture.height()) * devicePixelRatio;
    return {std::max(1, int(std::ceil(picture.width() * scale))), std::max(1, int(std::ceil(picture.height() * scale)))};
}
