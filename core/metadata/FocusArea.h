#pragma once

#include <QPointF>
#include <QSizeF>

// One place the camera focused on, in stored full-size picture pixels (origin top left, before
// orientation). A point has an empty size.
struct FocusArea {
    enum class Source { SubjectArea, MakerNote };

    QPointF centre;
    QSizeF size;
    bool inFocus = true;
    Source source = Source::SubjectArea;

    friend bool operator==(const FocusArea&, const FocusArea&) = default;
};
