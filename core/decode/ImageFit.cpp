#include "decode/ImageFit.h"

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
        return length == longer ? *maxPixel : std::max(1, int(std::lround(length * scale)));
    };
    return {side(source.width()), side(source.height())};
}

QImage fitted(const QImage& image, QSize fullSize, std::optional<int> maxPixel)
{
    const QSize target = boundedSize(fullSize, maxPixel);
    if (image.size() == target)
        return image;
    // Qt's smooth scaler has fast paths for 32-bit layouts only; a 24-bit picture (RAW, HEIF) is
    // several times quicker converted first and scaled afterwards.
    switch (image.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888_Premultiplied:
        return image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    default:
        return image
            .convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32)
            .scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
}

}
