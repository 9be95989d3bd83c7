/*
 * Converts planar YCbCr to planar RGB with integer arithmetic. The public function checks the
 * planes, derives one set of fixed-point coefficients from the matrix, and hands bands of rows to
 * convertRows, which only reads those coefficients.
 */
#include "decode/YCbCrConversion.h"

#include "decode/PixelLoop.h"
#include "decode/RowBands.h"

#include <algorithm>

namespace {

// Fixed point: a product of a sample and its coefficient is the channel times 65536.
constexpr int fractionBits = 16;

// Filled by position in coefficientsOf, so the field order must match there.
struct Coefficients {
    int luma;
    int lumaFloor;
    int rFromCr, gFromCb, gFromCr, bFromCb;
};

// Needs kr + kb below 1, as green divides by the remainder. For BT.601 at full range, rFromCr is
// 1.402 * 65536, rounded to 91881.
Coefficients coefficientsOf(const YCbCrConversion::Matrix& matrix)
{
    const double one = double(1 << fractionBits);
    const double kg = 1.0 - matrix.kr - matrix.kb;
    const double lumaScale = matrix.fullRange ? 1.0 : 255.0 / 219.0;
    const double chromaScale = matrix.fullRange ? 1.0 : 255.0 / 224.0;
    // The cast truncates towards zero, so half is added away from zero to round both signs to the
    // nearest integer.
    const auto fixed = [one](double value) { return int(value * one + (value < 0 ? -0.5 : 0.5)); };
    return {fixed(lumaScale),
            matrix.fullRange ? 0 : 16,
            fixed(2.0 * (1.0 - matrix.kr) * chromaScale),
            fixed(-2.0 * matrix.kb * (1.0 - matrix.kb) / kg * chromaScale),
            fixed(-2.0 * matrix.kr * (1.0 - matrix.kr) / kg * chromaScale),
            fixed(2.0 * (1.0 - matrix.kb) * chromaScale)};
}

// Adds half before the shift to round, then clamps, since strong colours overshoot. Video-range
// white, (235 - 16) * 76309, comes out as 255.
KESTREL_PIXEL_LOOP inline uint8_t rounded(int value)
{
    return uint8_t(std::clamp((value + (1 << (fractionBits - 1))) >> fractionBits, 0, 255));
}

// Rows [first, last) of the picture.
KESTREL_PIXEL_LOOP void convertRows(const YCbCrConversion::Planes& p, const Coefficients& c,
                                    const YCbCrConversion::RgbPlanes& out, int first, int last)
{
    const int width = p.size.width();
    for (int row = first; row < last; ++row) {
        const uint8_t* y = p.y + qsizetype(row) * p.yStride;
        // In 4:2:0, rows 0 and 1 share chroma row 0. A picture 5 rows high reads chroma row 2, so
        // odd sizes need chroma planes rounded up.
        const uint8_t* cb = p.cb + qsizetype(row >> p.chromaShiftY) * p.cbStride;
        const uint8_t* cr = p.cr + qsizetype(row >> p.chromaShiftY) * p.crStride;
        uint8_t* r = out.r + qsizetype(row) * out.rStride;
        uint8_t* g = out.g + qsizetype(row) * out.gStride;
        uint8_t* b = out.b + qsizetype(row) * out.bStride;
        for (int x = 0; x < width; ++x) {
            const int chroma = x >> p.chromaShiftX;
            const int luma = (y[x] - c.lumaFloor) * c.luma;
            const int u = cb[chroma] - 128;
            const int v = cr[chroma] - 128;
            r[x] = rounded(luma + v * c.rFromCr);
            g[x] = rounded(luma + u * c.gFromCb + v * c.gFromCr);
            b[x] = rounded(luma + u * c.bFromCb);
        }
    }
}

}

namespace YCbCrConversion {

bool toRgb(const Planes& p, const Matrix& matrix, const RgbPlanes& out)
{
    if (!p.y || !p.cb || !p.cr || p.size.isEmpty() || p.chromaShiftX < 0 || p.chromaShiftX > 1 || p.chromaShiftY < 0
        || p.chromaShiftY > 1 || !out.r || !out.g || !out.b)
        return false;
    const Coefficients c = coefficientsOf(matrix);
    // Bands write separate output rows, though neighbouring bands may read the same chroma row.
    RowBands::run(p.size.height(), [&](int first, int last) { convertRows(p, c, out, first, last); });
    return true;
}

}
