#pragma once

#include <QImage>
#include <QLatin1String>
#include <optional>

// What a picture in the screen-image cache was decoded as, carried in the image's text like
// DamagedMark so it travels with the image: the bound on the longer side it was decoded for.
namespace ScreenImageMark {

inline constexpr QLatin1String boundKey{"screenBound"};

inline void setBound(QImage& image, int bound)
{
    image.setText(boundKey, QString::number(bound));
}

// None for a picture decoded without the mark.
inline std::optional<int> boundOf(const QImage& image)
{
    bool ok = false;
    const int bound = image.text(boundKey).toInt(&ok);
    return ok ? std::optional<int>(bound) : std::nullopt;
}

}
