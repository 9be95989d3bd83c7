#include "metadata/RawProperties.h"

#include "decode/RawStream.h"

#include <QVariantList>
#include <charconv>
#include <cmath>
#include <ctime>
#include <libraw/libraw.h>
#include <memory>

namespace RawProperties {

namespace {

// LibRaw turns the recorded wall-clock time into an instant with mktime (local time zone); going
// back through localtime_r recovers the wall-clock text the camera wrote.
QString wallClockText(time_t timestamp)
{
    std::tm parts{};
    if (!localtime_r(&timestamp, &parts))
        return {};
    char text[32];
    if (std::strftime(text, sizeof text, "%Y:%m:%d %H:%M:%S", &parts) == 0)
        return {};
    return QString::fromLatin1(text);
}

// LibRaw keeps these as floats; the shortest decimal that round-trips the float is what the file
// recorded (1/80 s is 0.0125, not 0.012500000186).
double decimal(float value)
{
    char text[32];
    const std::to_chars_result end = std::to_chars(text, text + sizeof text, value);
    double result = value;
    std::from_chars(text, end.ptr, result);
    return result;
}

}

std::optional<QVariantMap> read(const QString& path)
{
    std::optional<RegularFile> file = RegularFile::open(path);
    if (!file)
        return std::nullopt;
    RawStream stream(std::move(*file), readTimeLimit);
    try {
        // Heap-allocated: LibRaw's working state is far too large for a thread's stack.
        auto raw = std::make_unique<LibRaw>(LIBRAW_OPTIONS_NONE);
        // Without handlers LibRaw reports nothing; the default ones print to stderr.
        raw->set_dataerror_handler(nullptr, nullptr);
        raw->set_memerror_handler(nullptr, nullptr);
        if (raw->open_datastream(&stream) != LIBRAW_SUCCESS)
            return std::nullopt;
        // The size a full decode gives before the file's orientation is applied.
        raw->imgdata.params.user_flip = 0;
        if (raw->adjust_sizes_info_only() != LIBRAW_SUCCESS)
            return std::nullopt;

        QVariantMap properties;
        const libraw_image_sizes_t& sizes = raw->imgdata.sizes;
        if (sizes.iwidth > 0 && sizes.iheight > 0) {
            properties.insert(QStringLiteral("PixelWidth"), static_cast<int>(sizes.iwidth));
            properties.insert(QStringLiteral("PixelHeight"), static_cast<int>(sizes.iheight));
        }

        const libraw_imgother_t& other = raw->imgdata.other;
        QVariantMap exif;
        if (other.aperture > 0 && std::isfinite(other.aperture))
            exif.insert(QStringLiteral("FNumber"), decimal(other.aperture));
        if (other.shutter > 0 && std::isfinite(other.shutter))
            exif.insert(QStringLiteral("ExposureTime"), decimal(other.shutter));
        if (other.iso_speed > 0 && std::isfinite(other.iso_speed))
            exif.insert(QStringLiteral("ISOSpeedRatings"),
                        QVariantList{decimal(other.iso_speed)});
        const QString lens = QString::fromUtf8(raw->imgdata.lens.Lens,
                                               static_cast<qsizetype>(qstrnlen(raw->imgdata.lens.Lens,
                                                                               sizeof raw->imgdata.lens.Lens)));
        if (!lens.isEmpty())
            exif.insert(QStringLiteral("LensModel"), lens);
        if (other.timestamp > 0) {
            const QString date = wallClockText(other.timestamp);
            if (!date.isEmpty())
                exif.insert(QStringLiteral("DateTimeOriginal"), date);
        }
        properties.insert(QStringLiteral("{Exif}"), exif);
        return properties;
    } catch (...) {
        return std::nullopt;
    }
}

}
