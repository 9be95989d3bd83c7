/*
 * Limits a picture's longer side to a given bound, working from its full size.
 */
#include "ImageFit.h"

#include <algorithm>
#include <cmath>

namespace ImageFit {

QSize boundedSize(QSize source, std::optional<int> maxPixel)
{
    const int longer = std::max(source.width(), source.height());
    if (!maxPixel || *maxPixel <= 0 || longer <= *maxPixel)
        return source;
    const double scale = double(*maxPixel) / double(longer);
    const auto side = [&](int length) {
        // The longer side takes the bound exactly, free of rounding: 6000 x 4000 bounded to 1600
        // gives 1600 x 1067. Thin pictures keep at least one pixel.
        return length == longer ? *maxPixel : std::max(1, int(std::lround(length * scale)));
    };
    return {side(source.width()), side(source.height())};
}

QImage fitted(const QImage& image, QSize fullSize, std::optional<int> maxPixel)
{
    const QSize target = boundedSize(fullSize, maxPixel);
    if (image.size() == target)
        return image;
    return image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

}
