#include "decode/TiffDecoder.h"

#include "decode/ColorConversion.h"
#include "decode/ImageFit.h"
#include "decode/Orientation.h"

#include <QFile>
#include <QScopeGuard>
#include <cstdarg>
#include <memory>
#include <mutex>
#include <tiffio.h>

namespace {

int silentHandler(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// libtiff's process-wide handlers print to stderr; a few of its code paths still report through them
// rather than through the per-file handlers set below.
void silenceGlobalHandlers()
{
    static std::once_flag once;
    std::call_once(once, [] {
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
        TIFFSetErrorHandlerExt(nullptr);
        TIFFSetWarningHandlerExt(nullptr);
    });
}

struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

struct OptionsFreer {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

}

namespace TiffDecoder {

std::optional<QImage> decode(const QString& path, std::optional<int> maxPixel)
{
    silenceGlobalHandlers();
    const std::unique_ptr<TIFFOpenOptions, OptionsFreer> options(TIFFOpenOptionsAlloc());
    if (!options)
        return std::nullopt;
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), silentHandler, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), silentHandler, nullptr);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), tmsize_t(maxSourcePixels) * 4);
    const std::unique_ptr<TIFF, TiffCloser> tiff(TIFFOpenExt(QFile::encodeName(path).constData(), "rm", options.get()));
    if (!tiff)
        return std::nullopt;

    char message[1024] = {};
    if (!TIFFRGBAImageOK(tiff.get(), message))
        return std::nullopt;
    TIFFRGBAImage reader{};
    if (!TIFFRGBAImageBegin(&reader, tiff.get(), 1, message))
        return std::nullopt;
    const auto end = qScopeGuard([&] { TIFFRGBAImageEnd(&reader); });
    const int width = int(reader.width);
    const int height = int(reader.height);
    if (reader.width == 0 || reader.height == 0 || reader.width > 0x7fffffu || reader.height > 0x7fffffu
        || qint64(width) * height > maxSourcePixels)
        return std::nullopt;

    // Rows as stored, top first: the orientation is applied afterwards for all eight codes alike
    // (libtiff's own handling would only flip, never transpose).
    const int code = reader.orientation;
    reader.orientation = ORIENTATION_TOPLEFT;
    reader.req_orientation = ORIENTATION_TOPLEFT;

    // The raster packs R in the low byte, so in memory each pixel reads R, G, B, A; alpha comes
    // premultiplied.
    QImage stored(width, height, reader.alpha ? QImage::Format_RGBA8888_Premultiplied : QImage::Format_RGBX8888);
    if (stored.isNull() || stored.bytesPerLine() != qsizetype(width) * 4)
        return std::nullopt;
    if (!TIFFRGBAImageGet(&reader, reinterpret_cast<uint32_t*>(stored.bits()), reader.width, reader.height))
        return std::nullopt;

    uint32_t iccSize = 0;
    void* iccData = nullptr;
    const bool hasIcc = TIFFGetField(tiff.get(), TIFFTAG_ICCPROFILE, &iccSize, &iccData) == 1 && iccData;

    QImage image = ImageFit::fitted(stored, QSize(width, height), maxPixel);
    if (hasIcc)
        image = ColorConversion::fromIcc(image, QByteArrayView(static_cast<const char*>(iccData), qsizetype(iccSize)));
    return Orientation::upright(image, code);
}

}
