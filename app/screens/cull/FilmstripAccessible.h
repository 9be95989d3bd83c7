#pragma once

#include "screens/common/CellListAccessible.h"

class CullSession;
class FilmstripView;

// The filmstrip as assistive technology sees it: a list with a cell per shot, named like the
// shot on screen, the current one selected.
class FilmstripAccessible : public CellListAccessible {
public:
    explicit FilmstripAccessible(FilmstripView* view);

    // "IMG_0002.JPG, shot 3 of 24, rejected": a shot as the cull screen names it.
    static QString shotName(const CullSession& session, qint64 index);

    QString text(QAccessible::Text t) const override;
    int cellCount() const override;
    QString cellName(int index) const override;
    QRect cellRect(int index) const override;
    bool cellSelected(int index) const override;

private:
    FilmstripView* view() const;
};
