#pragma once

#include <QSize>
#include <cstdint>

// Video codecs' pictures (a luma plane and two chroma planes) turned into RGB planes on every
// core, in place of a codec library's single-threaded conversion.
namespace YCbCrConversion {

// Eight bits a sample; chroma planes subsampled by 1 << chromaShiftX across and 1 << chromaShiftY
// down (4:2:0 both 1, 4:2:2 across only, 4:4:4 neither).
struct Planes {
    const uint8_t* y = nullptr;
    int yStride = 0;
    const uint8_t* cb = nullptr;
    int cbStride = 0;
    const uint8_t* cr = nullptr;
    int crStride = 0;
    QSize size; // of the luma plane
    int chromaShiftX = 0;
    int chromaShiftY = 0;
};

// The weights of red and blue in luma, and whether the samples use the full 0-255 range or the
// video range (16-235 luma, 16-240 chroma). BT.601 at full range unless told otherwise.
struct Matrix {
    double kr = 0.299;
    double kb = 0.114;
    bool fullRange = true;
};

// Three planes of the luma plane's size receiving red, green and blue.
struct RgbPlanes {
    uint8_t* r = nullptr;
    int rStride = 0;
    uint8_t* g = nullptr;
    int gStride = 0;
    uint8_t* b = nullptr;
    int bStride = 0;
};

// Each chroma sample is used for every luma sample it covers. False, and nothing written, when the
// planes are unusable.
bool toRgb(const Planes& planes, const Matrix& matrix, const RgbPlanes& out);

}
