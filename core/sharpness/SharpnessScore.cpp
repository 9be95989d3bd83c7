/*
 * Reduces a picture to one sharpness number that a change of exposure leaves about the same. The
 * picture is made 8-bit grey, blurred in two passes that shrink it, and run through a Laplacian
 * whose variance is divided by the blurred picture's squared mean.
 */
#include "sharpness/SharpnessScore.h"

#include <algorithm>
#include <vector>

namespace {

// Pixels lost at each edge: two to the 5-tap blur, one to the Laplacian.
constexpr int blurReach = 2;

// The picture blurred with the binomial kernel 1 4 6 4 1 / 16 across and down, over the pixels the
// kernel covers whole: (width - 4) × (height - 4).
std::vector<float> blurred(const QImage& luma, int& width, int& height)
{
    const int w = luma.width(), h = luma.height();
    const int across = w - 2 * blurReach;
    // Holds unscaled sums, at most 16 × 255 = 4080; the second pass divides by 256 for both passes
    // together.
    std::vector<float> rows(std::size_t(across) * std::size_t(h));
    for (int y = 0; y < h; ++y) {
        const uchar* in = luma.constScanLine(y);
        float* out = rows.data() + std::size_t(y) * std::size_t(across);
        for (int x = 0; x < across; ++x)
            out[x] = float(in[x] + 4 * in[x + 1] + 6 * in[x + 2] + 4 * in[x + 3] + in[x + 4]);
    }
    const int down = h - 2 * blurReach;
    std::vector<float> both(std::size_t(across) * std::size_t(down));
    for (int y = 0; y < down; ++y) {
        const float* r = rows.data() + std::size_t(y) * std::size_t(across);
        float* out = both.data() + std::size_t(y) * std::size_t(across);
        for (int x = 0; x < across; ++x)
            out[x] = (r[x] + 4 * r[x + across] + 6 * r[x + 2 * across] + 4 * r[x + 3 * across] + r[x + 4 * across])
                / 256.0f;
    }
    width = across;
    height = down;
    return both;
}

}

namespace SharpnessScore {

double of(const QImage& picture)
{
    // At 7 pixels the blur leaves 3 and the Laplacian 1; at 6 no position would remain and n would
    // be 0.
    if (picture.width() < 7 || picture.height() < 7)
        return 0;
    const QImage luma =
        picture.format() == QImage::Format_Grayscale8 ? picture : picture.convertToFormat(QImage::Format_Grayscale8);
    int w = 0, h = 0;
    const std::vector<float> b = blurred(luma, w, h);

    double sum = 0;
    for (const float v : b)
        sum += v;
    const double mean = sum / double(b.size());
    // Also keeps the division by the squared mean away from zero.
    if (mean <= 0)
        return 0;

    double lapSum = 0, lapSquares = 0;
    for (int y = 1; y + 1 < h; ++y) {
        const float* row = b.data() + std::size_t(y) * std::size_t(w);
        for (int x = 1; x + 1 < w; ++x) {
            const double l = double(row[x - 1]) + row[x + 1] + row[x - w] + row[x + w] - 4.0 * row[x];
            lapSum += l;
            lapSquares += l * l;
        }
    }
    const double n = double(w - 2) * double(h - 2);
    // Rounding can leave the difference slightly negative for a flat picture, hence the floor at
    // 0.
    const double variance = std::max(0.0, lapSquares / n - (lapSum / n) * (lapSum / n));
    return variance / (mean * mean);
}

}
