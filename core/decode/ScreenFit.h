#pragma once

#include <QImage>
#include <QSize>

// How large the pictures of the cull are decoded. A screen image is bounded by the longer side the
// picture has when fitted into the screen, so that wherever it is shown on that screen it is never
// enlarged; a riffle picture only needs to be as high as the area it is shown in.
namespace ScreenFit {

// The longer side, rounded up, of a picture of upright size `picture` fitted into `screen` (device
// pixels). When the picture's size is not known (empty), the screen's longer side: no picture fitted
// into the screen is longer.
int longSide(QSize picture, QSize screen);

// The longer side, rounded up, at which a picture of upright size `picture` is `height` pixels high.
// When its size is not known, one and a half times the height, the shape of most cameras' pictures.
int riffleLongSide(QSize picture, int height);

// Whether a picture from the screen-image cache serves as the screen image on `screen`: a screen image,
// never a riffle picture, decoded for a bound at least as long as the picture takes there.
bool answersScreen(const QImage& cached, QSize screen);

// Whether it serves while the cursor races, in an image area `height` pixels high: any screen image,
// or a riffle picture at least that high (or the whole picture, when that is smaller).
bool answersRiffle(const QImage& cached, int height);

}
