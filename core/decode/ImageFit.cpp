#include "decode/ImageFit.h"

#include <QColorSpace>
#include <libyuv/cpu_id.h>
#include <libyuv/scale_argb.h>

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

namespace {

// Shrinking by at most a tenth, as a DCT-scaled decode just above its bound is, every destination pixel
// lies between two source pixels on each axis, and libyuv's filter weighs them as Qt's area-averaging
// scaler does, in a quarter of the time. Further down libyuv filters from fewer pixels than it covers,
// so Qt's scaler, which averages all of them, keeps the job.
bool nearlyItsOwnSize(QSize source, QSize target)
{
    return target.width() <= source.width() && target.height() <= source.height()
        && qint64(target.width()) * 10 >= qint64(source.width()) * 9
        && qint64(target.height()) * 10 >= qint64(source.height()) * 9;
}

// Through libyuv; none when it cannot (no memory, a size it refuses).
std::optional<QImage> libyuvScaled(const QImage& image, QSize target, Allocation allocate)
{
    // libyuv detects the processor's features on first use and keeps them in a plain global: detected
    // once here, under the static's lock, every later reader sees them.
    static const int features = libyuv::InitCpuFlags();
    (void)features;
    QImage out = allocate ? allocate(target, image.format()) : QImage(target, image.format());
    if (out.isNull()
        || libyuv::ARGBScale(image.constBits(), int(image.bytesPerLine()), image.width(), image.height(), out.bits(),
                             int(out.bytesPerLine()), target.width(), target.height(), libyuv::kFilterBox)
               != 0)
        return std::nullopt;
    out.setColorSpace(image.colorSpace());
    out.setDevicePixelRatio(image.devicePixelRatio());
    for (const QString& key : image.textKeys())
        out.setText(key, image.text(key));
    return out;
}

// A 32-bit picture (any of its layouts: the filter works on each of the four bytes alike, premultiplied
// alpha included) resized smoothly.
QImage scaled32(const QImage& image, QSize target, Allocation allocate)
{
    if (nearlyItsOwnSize(image.size(), target))
        if (std::optional<QImage> out = libyuvScaled(image, target, allocate))
            return *out;
    return image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

}

QImage fitted(const QImage& image, QSize fullSize, std::optional<int> maxPixel, Allocation allocate)
{
    const QSize target = boundedSize(fullSize, maxPixel);
    if (image.size() == target)
        return image;
    // Scaled in a 32-bit layout; a 24-bit picture (RAW, HEIF) is converted first, which is quicker than
    // scaling it as it is.
    switch (image.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888_Premultiplied:
        return scaled32(image, target, allocate);
    default:
        return scaled32(image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                                      : QImage::Format_RGB32),
                        target, allocate);
    }
}

}
