/*
 * Pure arithmetic on sizes and indices, with no state kept between calls. The column count comes
 * from comparing the picture area that a single row and a two-column grid would give, and the
 * cells are then cut from that count. Scrolling is separate: the caller passes in the previous
 * first shot and gets the new one back.
 */
#include "screens/compare/CompareLayout.h"

#include <algorithm>

namespace {

// The area a picture of the assumed shape takes when fitted into a pane of this size.
double fittedArea(double paneWidth, double paneHeight, QSize chrome)
{
    const double width = paneWidth - chrome.width();
    const double height = paneHeight - chrome.height();
    if (width <= 0 || height <= 0)
        return 0;
    const double fittedWidth = std::min(width, height * CompareLayout::pictureAspect);
    return fittedWidth * (fittedWidth / CompareLayout::pictureAspect);
}

int ceilDiv(int a, int b) { return (a + b - 1) / b; }

}

int CompareLayout::shownCount(int count) { return std::clamp(count, 0, maxShown); }

int CompareLayout::columns(QSize area, int shown, QSize chrome, int gap)
{
    if (shown <= 2)
        return std::max(shown, 1);
    const double row = fittedArea((area.width() - gap * (shown - 1)) / double(shown), area.height(), chrome);
    const int rows = ceilDiv(shown, 2);
    // Four panes in 1600 × 900 with chrome 6 × 32 and gap 8: a row fits pictures 388 wide, the
    // grid 621 wide, so the grid wins; a tie goes to the row.
    const double grid
        = fittedArea((area.width() - gap) / 2.0, (area.height() - gap * (rows - 1)) / double(rows), chrome);
    return row >= grid ? shown : 2;
}

QList<QRect> CompareLayout::cells(QRect area, int shown, int columns, int gap)
{
    QList<QRect> result;
    if (shown <= 0 || columns <= 0)
        return result;
    const int rows = ceilDiv(shown, columns);
    const int width = (area.width() - gap * (columns - 1)) / columns;
    const int height = (area.height() - gap * (rows - 1)) / rows;
    for (int i = 0; i < shown; ++i) {
        const int column = i % columns;
        const int row = i / columns;
        result.append(QRect(area.left() + column * (width + gap), area.top() + row * (height + gap), width, height));
    }
    return result;
}

int CompareLayout::firstShown(int previousFirst, int active, int count, int shown)
{
    if (shown <= 0 || count <= shown)
        return 0;
    // With 6 shots, 4 shown and the first at 0, making shot 5 active gives 5 - 4 + 1 = 2.
    int first = std::clamp(previousFirst, 0, count - shown);
    if (active < first)
        first = active;
    else if (active >= first + shown)
        first = active - shown + 1;
    return std::clamp(first, 0, count - shown);
}
