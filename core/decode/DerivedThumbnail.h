#pragma once

#include <QImage>

// A thumbnail cut from a shot's screen image, so a shot wanted at both sizes is decoded once. The
// screen image is already upright and in display colours, so scaling it is all that is left.
namespace DerivedThumbnail {

// The screen image scaled smoothly to maxPixel on its longer side (never enlarged), with the
// screen image's text marks.
QImage from(const QImage& screen, int maxPixel);

}
