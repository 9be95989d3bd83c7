#pragma once

#include "screens/common/CellListAccessible.h"

class ReviewGrid;

// The review grid as assistive technology sees it: a table-like list with a cell per reject, the
// selected one selected.
class ReviewGridAccessible : public CellListAccessible {
public:
    explicit ReviewGridAccessible(ReviewGrid* grid);

    QString text(QAccessible::Text t) const override;
    int cellCount() const override;
    QString cellName(int index) const override;
    QRect cellRect(int index) const override;
    bool cellSelected(int index) const override;

private:
    ReviewGrid* grid() const;
};
