#pragma once

#include "screens/common/CellListAccessible.h"

class ProcessNav;

// The process navigation as assistive technology sees it: a row of tabs, one per step, the
// current one selected and the ones a click cannot reach disabled.
class ProcessNavAccessible : public CellListAccessible {
public:
    explicit ProcessNavAccessible(ProcessNav* nav);

    QString text(QAccessible::Text t) const override;
    int cellCount() const override;
    QString cellName(int index) const override;
    QRect cellRect(int index) const override;
    bool cellSelected(int index) const override;
    bool cellEnabled(int index) const override;

private:
    ProcessNav* nav() const;
};
