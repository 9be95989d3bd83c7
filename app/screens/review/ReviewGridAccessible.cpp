/*
 * Answers the list questions of CellListAccessible from the live ReviewGrid, so names, positions
 * and selection follow the grid with no copy to keep in step.
 */
#include "screens/review/ReviewGridAccessible.h"

#include "screens/review/ReviewGrid.h"

#include <QCoreApplication>
#include <QScrollBar>

ReviewGridAccessible::ReviewGridAccessible(ReviewGrid* grid)
    : CellListAccessible(grid, QAccessible::List, QAccessible::ListItem)
{
}

ReviewGrid* ReviewGridAccessible::grid() const { return static_cast<ReviewGrid*>(object()); }

QString ReviewGridAccessible::text(QAccessible::Text t) const
{
    if (t == QAccessible::Name)
        return QCoreApplication::translate("ReviewGridAccessible", "Rejects");
    return CellListAccessible::text(t);
}

int ReviewGridAccessible::cellCount() const { return int(grid()->items().size()); }

QString ReviewGridAccessible::cellName(int index) const
{
    const auto& items = grid()->items();
    if (index < 0 || index >= int(items.size()))
        return {};
    // Positions are spoken from one: index 2 of 12 reads as reject 3 of 12.
    return QCoreApplication::translate("ReviewGridAccessible", "%1, reject %2 of %3, rejected")
        .arg(items[size_t(index)].filename())
        .arg(index + 1)
        .arg(items.size());
}

QRect ReviewGridAccessible::cellRect(int index) const
{
    const QWidget* viewport = grid()->viewport();
    // The content rectangle is shifted by the scroll offset and cut to the viewport, so a partly
    // visible cell reports only its visible part and one off screen an empty rectangle. The last
    // step turns viewport coordinates into the grid's own.
    const QRect inContent = ReviewGrid::cellRect(index, viewport->width()).toAlignedRect();
    const QRect inViewport = inContent.translated(0, -grid()->verticalScrollBar()->value()).intersected(viewport->rect());
    if (inViewport.isEmpty())
        return {};
    return inViewport.translated(viewport->mapTo(grid(), QPoint(0, 0)));
}

bool ReviewGridAccessible::cellSelected(int index) const { return grid()->selectedIndex() == index; }
