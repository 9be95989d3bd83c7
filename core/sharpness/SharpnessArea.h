#pragma once

#include "metadata/FocusArea.h"

#include <QRect>
#include <QSize>
#include <QString>
#include <optional>

// Where a picture's sharpness is judged: around the camera's primary focus area, or the middle of the
// frame when the camera did not say where it focused.
struct SharpnessArea {
    enum class Kind { focusArea, focusPoint, centre };

    // In the pixels of the picture measured.
    QRect rect;
    Kind kind = Kind::centre;

    // The area in a picture of `picture` pixels, stored orientation (as the file stores them). focus,
    // when given, is in the pixels of `frame` (the full-size picture the metadata describe, stored
    // orientation); an empty frame means the picture itself. A point becomes a square of
    // pointSide(picture); a smaller focus area grows to that square around its centre. Without focus:
    // the middle tenth of the frame (a tenth of its area, same shape).
    static SharpnessArea in(QSize picture, const std::optional<FocusArea>& focus, QSize frame = {});

    // The side of the square judged around a focus point: an eighth of the shorter side, at least 32.
    static int pointSide(QSize picture);

    // rect in stored orientation turned into the upright picture of an EXIF orientation code
    // (1 … 8, others as 1); stored is the stored picture's size.
    static QRect upright(const QRect& rect, QSize stored, int orientation);

    // "focus area", "focus point" or "centre", for the probe's output.
    QString kindName() const;
};
