#pragma once

#include <QImage>
#include <QSize>
#include <cstdint>

// A picture held as separate red, green and blue planes (as libheif gives it) turned into one
// opaque RGBX8888 image on every core, halved on the way when the caller's bound allows.
namespace PlanarRgb {

struct Planes {
    const uint8_t* r = nullptr;
    int rStride = 0;
    const uint8_t* g = nullptr;
    int gStride = 0;
    const uint8_t* b = nullptr;
    int bStride = 0;
    QSize size;
};

// Whether a picture of this size may be halved for the bound: its half still covers the bound on
// the longer side.
bool halves(QSize size, int maxPixel);

// Halved, the image is half the size each way (rounded up), each pixel the mean of a 2 x 2 block,
// as a smooth downscale would make it, at a quarter of the memory. A null image when the planes are
// unusable or the memory cannot be had.
QImage interleaved(const Planes& planes, bool halved);

}
