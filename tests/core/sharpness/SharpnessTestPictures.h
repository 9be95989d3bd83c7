#pragma once

#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QRect>
#include <algorithm>
#include <cmath>
#include <vector>

// Grey textured pictures and what a camera does to them: out-of-focus blur, sensor noise, a
// different exposure.
namespace SharpnessTestPictures {

// Rectangles of random greys and sizes from 2 to 24 pixels over a mid-grey field: detail at every
// scale the measure looks at.
inline QImage texture(QSize size, quint32 seed)
{
    QImage image(size, QImage::Format_Grayscale8);
    image.fill(128);
    QRandomGenerator random(seed);
    QPainter painter(&image);
    const int count = size.width() * size.height() / 40;
    for (int i = 0; i < count; ++i) {
        const int side = 2 + int(random.bounded(23));
        const int grey = 30 + int(random.bounded(200));
        painter.fillRect(int(random.bounded(size.width())), int(random.bounded(size.height())), side,
                         1 + int(random.bounded(side)), QColor(grey, grey, grey));
    }
    return image;
}

// A Gaussian blur of the given sigma (pixels), edges repeated.
inline QImage blurred(const QImage& picture, double sigma)
{
    if (sigma <= 0)
        return picture;
    const int reach = int(std::ceil(3 * sigma));
    std::vector<double> kernel(std::size_t(2 * reach + 1));
    double total = 0;
    for (int i = -reach; i <= reach; ++i)
        total += kernel[std::size_t(i + reach)] = std::exp(-i * i / (2 * sigma * sigma));
    for (double& k : kernel)
        k /= total;
    const int w = picture.width(), h = picture.height();
    std::vector<double> across(std::size_t(w) * std::size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double sum = 0;
            for (int i = -reach; i <= reach; ++i)
                sum += kernel[std::size_t(i + reach)] * picture.constScanLine(y)[std::clamp(x + i, 0, w - 1)];
            across[std::size_t(y) * std::size_t(w) + std::size_t(x)] = sum;
        }
    QImage out(picture.size(), QImage::Format_Grayscale8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double sum = 0;
            for (int i = -reach; i <= reach; ++i)
                sum += kernel[std::size_t(i + reach)] * across[std::size_t(std::clamp(y + i, 0, h - 1)) * std::size_t(w) + std::size_t(x)];
            out.scanLine(y)[x] = uchar(std::clamp(std::lround(sum), 0L, 255L));
        }
    return out;
}

// Every pixel times exposure, plus Gaussian noise of the given sigma (grey levels).
inline QImage exposed(const QImage& picture, double exposure, double noise, quint32 seed)
{
    QImage out(picture.size(), QImage::Format_Grayscale8);
    QRandomGenerator random(seed);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            // Box-Muller.
            const double u = std::max(random.generateDouble(), 1e-12), v = random.generateDouble();
            const double n = noise * std::sqrt(-2 * std::log(u)) * std::cos(2 * M_PI * v);
            out.scanLine(y)[x] = uchar(std::clamp(std::lround(picture.constScanLine(y)[x] * exposure + n), 0L, 255L));
        }
    return out;
}

// The blurred picture with the sharp one kept inside `sharp`.
inline QImage sharpOnlyIn(const QImage& picture, const QRect& sharp, double sigma)
{
    QImage out = blurred(picture, sigma);
    QPainter painter(&out);
    painter.drawImage(sharp.topLeft(), picture.copy(sharp));
    return out;
}

}
