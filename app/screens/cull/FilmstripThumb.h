#pragma once

#include <QPixmap>
#include <QRect>

class QPainter;
class QImage;

// One cell of the filmstrip: the shot's thumbnail filling a rounded square (gray until it has
// loaded), dimmed and crossed in red when rejected, a play mark on clips, the rating's stars along
// the bottom edge, a white outline on the current shot. Cells are painted, not built as widgets, so a strip of any length costs only the
// cells in view.
struct FilmstripThumb {
    static constexpr int cornerRadius = 4;

    // The thumbnail scaled once to fill a cell of side `side` at the given device pixel ratio,
    // cropped to the square around its centre.
    static QPixmap cellPicture(const QImage& thumbnail, int side, qreal devicePixelRatio);

    // Paints the cell into `cell` (a square). thumb is null while the thumbnail has not loaded.
    static void paint(QPainter& painter, const QRect& cell, const QPixmap& thumb, bool rejected, bool video,
                      bool current, int stars = 0);
};
