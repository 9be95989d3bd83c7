#pragma once

#include <QImage>
#include <QSize>

// How large the pictures of the cull are decoded. A screen image is bounded by the longer side the
// picture has when fitted into the area it is shown in (a "screen" below: the whole screen, or the
// part of a window that shows the picture), so that it is never enlarged there and no pixel is decoded
// that the area cannot show.
namespace ScreenFit {

// The longer side, rounded up, of a picture of upright size `picture` fitted into `screen` (device
// pixels). When the picture's size is not known (empty), the screen's longer side: no picture fitted
// into the screen is longer.
int longSide(QSize picture, QSize screen);

// Whether a picture from the screen-image cache serves as the screen image on `screen`: decoded for a
// bound at least as long as the picture takes there.
bool answersScreen(const QImage& cached, QSize screen);

}
