#pragma once

#include <QPixmap>
#include <QRectF>
#include <QString>

class QPainter;

// One cell of the review grid, drawn where the grid puts it: the thumbnail filling the 3:2 cell
// (a gray fill until it has loaded), clipped to rounded corners, a white outline when selected and
// the file name in the bottom-left corner. Every cell is a reject, so none marks rejection.
struct ReviewCell {
    static constexpr double aspectRatio = 1.5;
    static constexpr double cornerRadius = 6;
    static constexpr double outlineWidth = 3;

    QString filename;
    // Already scaled to cover the cell (see coverSize); null while the thumbnail is not there.
    QPixmap thumb;
    bool selected = false;

    void paint(QPainter& painter, const QRectF& cell) const;

    // The size a picture is scaled to so that it fills a cell, keeping its aspect ratio.
    static QSize coverSize(QSize picture, QSizeF cell, qreal devicePixelRatio);
};
