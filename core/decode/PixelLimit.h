#pragma once

#include <QCoreApplication>
#include <QString>
#include <QtGlobal>

// The largest picture any codec decodes. The largest medium-format sensors give about 150 megapixels;
// a header claiming more is forged or broken, and honouring it could exhaust memory before the first
// pixel is read. Every codec checks the size it is told before it allocates for it.
namespace PixelLimit {

inline constexpr qint64 maxPixels = 250'000'000;

inline bool allows(qint64 width, qint64 height)
{
    return width > 0 && height > 0 && width <= maxPixels && height <= maxPixels && width * height <= maxPixels;
}

// Why a picture of this size is refused.
inline QString refusal(qint64 width, qint64 height)
{
    return QCoreApplication::translate("PixelLimit", "%1 x %2 pixels, more than the %3 megapixels Kestrel decodes")
        .arg(width)
        .arg(height)
        .arg(maxPixels / 1'000'000);
}

}
