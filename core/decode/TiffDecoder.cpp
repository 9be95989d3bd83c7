#include "decode/TiffDecoder.h"

#include "decode/ColorConversion.h"
#include "decode/ImageFit.h"
#include "decode/Orientation.h"
#include "decode/PixelLimit.h"
#include "decode/RegularFile.h"

#include <QFile>
#include <QScopeGuard>
#include <cerrno>
#include <cstdarg>
#include <memory>
#include <mutex>
#include <tiffio.h>
#include <unistd.h>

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

// libtiff reads through the descriptor that was checked to be a regular file; the descriptor stays
// owned by the RegularFile, so closing the TIFF leaves it alone.
int descriptorOf(thandle_t handle)
{
    return static_cast<const RegularFile*>(handle)->descriptor();
}
tmsize_t readProc(thandle_t handle, void* buffer, tmsize_t size)
{
    ssize_t got;
    do
        got = ::read(descriptorOf(handle), buffer, size_t(size));
    while (got < 0 && errno == EINTR);
    return tmsize_t(got);
}
tmsize_t writeProc(thandle_t, void*, tmsize_t) { return -1; }
toff_t seekProc(thandle_t handle, toff_t offset, int whence)
{
    return toff_t(::lseek(descriptorOf(handle), off_t(offset), whence));
}
int closeProc(thandle_t) { return 0; }
toff_t sizeProc(thandle_t handle) { return toff_t(static_cast<const RegularFile*>(handle)->size()); }
int mapProc(thandle_t, void**, toff_t*) { return 0; }
void unmapProc(thandle_t, void*, toff_t) {}

struct OptionsFreer {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

}

namespace TiffDecoder {

std::optional<QImage> decode(const QString& path, std::optional<int> maxPixel, QString* failure)
{
    silenceGlobalHandlers();
    std::optional<RegularFile> file = RegularFile::open(path);
    if (!file)
        return std::nullopt;
    const std::unique_ptr<TIFFOpenOptions, OptionsFreer> options(TIFFOpenOptionsAlloc());
    if (!options)
        return std::nullopt;
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), silentHandler, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), silentHandler, nullptr);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), tmsize_t(PixelLimit::maxPixels) * 4);
    const std::unique_ptr<TIFF, TiffCloser> tiff(TIFFClientOpenExt(QFile::encodeName(path).constData(), "rm",
                                                                   &*file, readProc, writeProc, seekProc, closeProc,
                                                                   sizeProc, mapProc, unmapProc, options.get()));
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
    if (!PixelLimit::allows(qint64(reader.width), qint64(reader.height))) {
        if (failure && reader.width > 0 && reader.height > 0)
            *failure = PixelLimit::refusal(qint64(reader.width), qint64(reader.height));
        return std::nullopt;
    }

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
    stored = QImage(); // at full size image is stored itself; one reference lets the colour conversion work in place
    if (hasIcc)
        image = ColorConversion::fromIcc(std::move(image),
                                         QByteArrayView(static_cast<const char*>(iccData), qsizetype(iccSize)));
    return Orientation::upright(image, code);
}

}
