#pragma once

#include <QList>
#include <QRect>
#include <QSize>

// Where the compare view puts its panes: up to four shots at once, in one row or in two columns,
// whichever shows each picture larger in the area (a wide window gets a row, one closer to square
// a grid), and which shots are shown when the group is longer.
class CompareLayout {
public:
    static constexpr int maxShown = 4;
    // The shape the pictures are assumed to have before they arrive: the 3:2 of most cameras.
    static constexpr double pictureAspect = 1.5;

    // How many of `count` shots are shown at once.
    static int shownCount(int count);
    // Columns for `shown` panes in `area`: `shown` (a row) or 2 (a grid). `chrome` is what each pane
    // takes besides its picture (frame, caption), `gap` the space between panes.
    static int columns(QSize area, int shown, QSize chrome, int gap);
    // The panes' rectangles in reading order, `gap` apart, filling the area.
    static QList<QRect> cells(QRect area, int shown, int columns, int gap);
    // The first shot shown: the one shown first before when the active shot is still in view, else
    // moved just far enough to bring the active shot in.
    static int firstShown(int previousFirst, int active, int count, int shown);
};
