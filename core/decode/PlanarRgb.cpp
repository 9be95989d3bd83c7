#include "decode/PlanarRgb.h"

#include "decode/RowBands.h"

#include <algorithm>

namespace PlanarRgb {

bool halves(QSize size, int maxPixel)
{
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
    const uint8_t* const planes[3] = {p.r, p.g, p.b};
    const int strides[3] = {p.rStride, p.gStride, p.bStride};
    RowBands::run(size.height(), [&](int first, int last) {
        for (int row = first; row < last; ++row) {
            uint8_t* pixel = out.scanLine(row);
            if (!halved) {
                const uint8_t* channels[3];
                for (int c = 0; c < 3; ++c)
                    channels[c] = planes[c] + qsizetype(row) * strides[c];
                for (int x = 0; x < width; ++x, pixel += 4) {
                    pixel[0] = channels[0][x];
                    pixel[1] = channels[1][x];
                    pixel[2] = channels[2][x];
                    pixel[3] = 0xff;
                }
                continue;
            }
            // The last row and column of an odd-sized picture stand in for their missing neighbours.
            const int top = 2 * row;
            const int bottom = std::min(top + 1, height - 1);
            const uint8_t* upper[3];
            const uint8_t* lower[3];
            for (int c = 0; c < 3; ++c) {
                upper[c] = planes[c] + qsizetype(top) * strides[c];
                lower[c] = planes[c] + qsizetype(bottom) * strides[c];
            }
            for (int x = 0; x < size.width(); ++x, pixel += 4) {
                const int left = 2 * x;
                const int right = std::min(left + 1, width - 1);
                for (int c = 0; c < 3; ++c)
                    pixel[c] = uint8_t((upper[c][left] + upper[c][right] + lower[c][left] + lower[c][right] + 2) / 4);
                pixel[3] = 0xff;
            }
        }
    });
    return out;
}

}
