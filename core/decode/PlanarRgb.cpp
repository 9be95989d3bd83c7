/*
 * Weaves three byte planes into four-byte pixels whose last byte is 0xff. halves() gives the
 * answer that interleaved() takes as its flag; interleaved() then allocates the output at full or
 * half size and hands bands of its rows to interleaveRows(). Each band writes only its own rows
 * and just reads the planes, so bands need no lock.
 */
#include "decode/PlanarRgb.h"

#include "decode/PixelLoop.h"
#include "decode/RowBands.h"

#include <algorithm>

namespace {

// Rows [first, last) of out, from the planes at full size or halved.
KESTREL_PIXEL_LOOP void interleaveRows(const PlanarRgb::Planes& p, bool halved, QImage& out, int first, int last)
{
    const int width = p.size.width();
    const int height = p.size.height();
    const QSize size = out.size();
    for (int row = first; row < last; ++row) {
        // scanLine() would copy the pixels if out were shared, so no other QImage may hold them
        // while bands run.
        uint8_t* pixel = out.scanLine(row);
        if (!halved) {
            const uint8_t* r = p.r + qsizetype(row) * p.rStride;
            const uint8_t* g = p.g + qsizetype(row) * p.gStride;
            const uint8_t* b = p.b + qsizetype(row) * p.bStride;
            for (int x = 0; x < width; ++x, pixel += 4) {
                pixel[0] = r[x];
                pixel[1] = g[x];
                pixel[2] = b[x];
                pixel[3] = 0xff;
            }
            continue;
        }
        // The last row and column of an odd-sized picture stand in for their missing neighbours.
        const int top = 2 * row;
        // For height 5, output row 2 has top 4 and bottom min(5, 4) = 4, so row 4 counts twice.
        const int bottom = std::min(top + 1, height - 1);
        const uint8_t* r0 = p.r + qsizetype(top) * p.rStride;
        const uint8_t* r1 = p.r + qsizetype(bottom) * p.rStride;
        const uint8_t* g0 = p.g + qsizetype(top) * p.gStride;
        const uint8_t* g1 = p.g + qsizetype(bottom) * p.gStride;
        const uint8_t* b0 = p.b + qsizetype(top) * p.bStride;
        const uint8_t* b1 = p.b + qsizetype(bottom) * p.bStride;
        for (int x = 0; x < size.width(); ++x, pixel += 4) {
            const int left = 2 * x;
            const int right = std::min(left + 1, width - 1);
            // Adding 2 before the shift rounds to nearest: 1, 2, 2 and 2 sum to 7, and (7 + 2) >>
            // 2 is 2, not 1.
            pixel[0] = uint8_t((r0[left] + r0[right] + r1[left] + r1[right] + 2) >> 2);
            pixel[1] = uint8_t((g0[left] + g0[right] + g1[left] + g1[right] + 2) >> 2);
            pixel[2] = uint8_t((b0[left] + b0[right] + b1[left] + b1[right] + 2) >> 2);
            pixel[3] = 0xff;
        }
    }
}

}

namespace PlanarRgb {

bool halves(QSize size, int maxPixel)
{
    // Rounds up as interleaved() does: for 6000 x 4000 the half is 3000, which allows a bound of
    // 3000 but not 3001. A bound of 0 or less never halves.
    return maxPixel > 0 && (std::max(size.width(), size.height()) + 1) / 2 >= maxPixel;
}

QImage interleaved(const Planes& p, bool halved)
{
    if (!p.r || !p.g || !p.b || p.size.isEmpty())
        return {};
    const int width = p.size.width();
    const int height = p.size.height();
    const QSize size = halved ? QSize((width + 1) / 2, (height + 1) / 2) : p.size;
    QImage out(size, QImage::Format_RGBX8888);
    if (out.isNull())
        return {};
    RowBands::run(size.height(), [&](int first, int last) { interleaveRows(p, halved, out, first, last); });
    return out;
}

}
