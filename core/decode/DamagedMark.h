#pragma once

#include <QImage>
#include <QLatin1String>

// A picture a codec could still draw from a file with damaged or missing data carries this mark in its
// text, so it travels with the image through caches and futures and is shown as damaged rather than
// as the photo it should have been.
namespace DamagedMark {

inline constexpr QLatin1String key{"damaged"};

inline void set(QImage& image)
{
    image.setText(key, QStringLiteral("1"));
}

inline bool isSet(const QImage& image)
{
    return !image.text(key).isEmpty();
}

}
