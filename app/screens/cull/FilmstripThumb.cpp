/*
 * Turns a decoded thumbnail into a cell-sized pixmap, then paints a cell from that pixmap and a
 * few flags. cellPicture does the scaling ahead of time, so paint only copies the pixmap and lays
 * the marks over it in a fixed order: dimming and cross, play mark, stars, outline. The cross and
 * play symbols are shared by all cells through a table in this file.
 */
#include "screens/cull/FilmstripThumb.h"

#include "screens/common/RatingStars.h"
#include "screens/common/Style.h"
#include "screens/common/SymbolView.h"

#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int crossSize = 18;
constexpr int playSize = 12;
constexpr int playInset = 4;
constexpr int outlineWidth = 2;
constexpr int starSide = 7;
constexpr int starInset = 3;

// Symbols drawn once per name, size, colour and scale.
QImage symbol(const QString& name, int size, const QColor& color, qreal scale)
{
    // The table is never trimmed and has no lock, so it relies on painting staying on one thread.
    // The scale is part of the key, so each pixel ratio gets its own drawing.
    static QHash<QString, QImage> drawn;
    const QString key = QStringLiteral("%1/%2/%3/%4").arg(name).arg(size).arg(color.rgba()).arg(scale);
    auto found = drawn.constFind(key);
    if (found == drawn.constEnd())
        found = drawn.insert(key, SymbolView::render(name, size, color, scale));
    return *found;
}

}

QPixmap FilmstripThumb::cellPicture(const QImage& thumbnail, int side, qreal devicePixelRatio)
{
    if (thumbnail.isNull())
        return {};
    // Device pixels: a side of 56 at a ratio of 1.5 gives 84.
    const int pixels = qMax(1, qRound(side * devicePixelRatio));
    const QImage filled =
        thumbnail.scaled(pixels, pixels, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    // The scaled image covers the square and overhangs on its longer side, so half the excess is
    // cut from each end. A 6000 x 4000 picture at 84 pixels becomes 126 x 84 and loses 21 columns
    // left and right.
    QPixmap picture = QPixmap::fromImage(
        filled.copy((filled.width() - pixels) / 2, (filled.height() - pixels) / 2, pixels, pixels));
    // Without this the 84 pixels would be drawn 84 units wide instead of 56.
    picture.setDevicePixelRatio(devicePixelRatio);
    return picture;
}

void FilmstripThumb::paint(QPainter& painter, const QRect& cell, const QPixmap& thumb, bool rejected, bool video,
                           bool current, int stars)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(cell), cornerRadius, cornerRadius);
    painter.setClipPath(rounded);

    if (thumb.isNull())
        painter.fillRect(cell, QColor::fromRgbF(0.5f, 0.5f, 0.5f, 0.2f));
    else
        painter.drawPixmap(cell.topLeft(), thumb);

    const qreal scale = painter.device()->devicePixelRatioF();
    if (rejected) {
        painter.fillRect(cell, QColor(0, 0, 0, qRound(0.55 * 255)));
        const QImage cross = symbol(QStringLiteral("xmark"), crossSize, Style::red(), scale);
        // QRect::center() rounds down: for a 56 wide cell at 0 it gives 27, and the added 1 makes
        // it the true middle, 28.
        painter.drawImage(QPointF(cell.center().x() + 1 - crossSize / 2.0, cell.center().y() + 1 - crossSize / 2.0),
                          cross);
    }
    if (video) {
        const QImage play = symbol(QStringLiteral("play.fill"), playSize, Style::white(0.8), scale);
        painter.drawImage(QPointF(cell.right() + 1 - playInset - playSize, cell.bottom() + 1 - playInset - playSize),
                          play);
    }
    // Bottom left, clear of the play mark in the other corner.
    RatingStars::paint(painter, QPointF(cell.left() + starInset, cell.bottom() + 1 - starInset - starSide - 2),
                       stars, starSide);
    painter.setClipping(false);
    if (current) {
        painter.setPen(QPen(Qt::white, outlineWidth));
        painter.setBrush(Qt::NoBrush);
        // The pen straddles its path, so moving the path in by half the width keeps the whole
        // outline inside the cell.
        const qreal half = outlineWidth / 2.0;
        painter.drawRoundedRect(QRectF(cell).adjusted(half, half, -half, -half), cornerRadius, cornerRadius);
    }
    painter.restore();
}
