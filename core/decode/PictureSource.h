#pragma once

#include <QImage>
#include <QLatin1String>
#include <QString>

// Which rendering of a RAW file a picture is: the camera's embedded JPEG preview or LibRaw's render of
// the sensor data. Carried in the image's text like DamagedMark, so it travels with the image.
namespace PictureSource {

inline constexpr QLatin1String key{"source"};
inline constexpr QLatin1String preview{"preview"};
inline constexpr QLatin1String raw{"raw"};

inline void set(QImage& image, QLatin1String source)
{
    image.setText(key, source);
}

// "preview", "raw", or empty for pictures of other files.
inline QString of(const QImage& image)
{
    return image.text(key);
}

}
