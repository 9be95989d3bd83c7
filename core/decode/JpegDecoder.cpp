#include "decode/JpegDecoder.h"

#include "decode/ColorConversion.h"
#include "decode/DamagedMark.h"
#include "decode/ImageFit.h"
#include "decode/JpegMarkers.h"
#include "decode/Orientation.h"
#include "decode/PictureBufferPool.h"
#include "decode/PixelLimit.h"
#include "decode/SourceFile.h"

#include <QCoreApplication>
#include <memory>
#include <turbojpeg.h>

namespace {

struct HandleCloser {
    void operator()(void* handle) const { tjDestroy(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// The smallest DCT scaling factor whose result still covers the bound on the longer side (full size
// when none does or no bound is given). Only the 1/2^k factors are considered: libjpeg-turbo has SIMD
// inverse DCTs for those alone, and decoding at 3/8 takes longer than decoding at 1/2 and resizing the
// larger result.
tjscalingfactor scalingFor(int width, int height, std::optional<int> maxPixel)
{
    tjscalingfactor best{1, 1};
    if (!maxPixel || *maxPixel <= 0)
        return best;
    int count = 0;
    const tjscalingfactor* factors = tjGetScalingFactors(&count);
    int bestLonger = std::max(width, height);
    for (int i = 0; factors && i < count; ++i) {
        const tjscalingfactor f = factors[i];
        if (f.num != 1)
            continue;
        const int longer = std::max(TJSCALED(width, f), TJSCALED(height, f));
        if (longer >= *maxPixel && longer < bestLonger)
            best = f, bestLonger = longer;
    }
    return best;
}

// libjpeg-turbo's own words for why the handle's last call failed.
QString codecReason(void* handle)
{
    return QCoreApplication::translate("JpegDecoder", "damaged JPEG: %1")
        .arg(QString::fromLocal8Bit(tjGetErrorStr2(handle)));
}

}

namespace JpegDecoder {

std::optional<QImage> decode(const QString& path, std::optional<int> maxPixel, QString* failure)
{
    const std::optional<QByteArray> data = SourceFile::read(path);
    if (!data)
        return std::nullopt;
    return decodeStream(*data, maxPixel, failure, std::nullopt);
}

std::optional<QImage> decodeStream(const QByteArray& data, std::optional<int> maxPixel, QString* failure,
                                   std::optional<int> orientation)
{
    if (data.isEmpty())
        return std::nullopt;
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.constData());
    const auto size = static_cast<unsigned long>(data.size());

    const Handle handle(tjInitDecompress());
    if (!handle)
        return std::nullopt;
    // Without TJFLAG_STOPONWARNING libjpeg-turbo reads past recoverable damage (stray bytes, corrupt
    // or missing entropy data, a file cut short) and reports a warning at the end, greying what it
    // could not read. Any warning, in the header or the picture, means part of what is shown is not
    // what the camera recorded; the text names the first one only, so no warning is taken as harmless.
    bool damaged = false;
    const auto recoverable = [&] { return tjGetErrorCode(handle.get()) == TJERR_WARNING; };
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    if (tjDecompressHeader3(handle.get(), bytes, size, &width, &height, &subsampling, &colorspace) != 0) {
        // Once a warning has been raised libjpeg-turbo reports any later failure as a warning too (stray
        // bytes, then a segment it cannot read): only a header that gave its size was read past the damage.
        if (!recoverable() || width < 1 || height < 1) {
            if (failure)
                *failure = codecReason(handle.get());
            return std::nullopt;
        }
        damaged = true;
    }
    // A progressive picture keeps every DCT coefficient of the full picture in memory whatever the
    // scaling, so this bound is also what holds a reduced decode of a forged header in check.
    if (!PixelLimit::allows(width, height)) {
        if (failure)
            *failure = PixelLimit::refusal(width, height);
        return std::nullopt;
    }

    const tjscalingfactor factor = scalingFor(width, height, maxPixel);
    const int scaledWidth = TJSCALED(width, factor);
    const int scaledHeight = TJSCALED(height, factor);
    // Every pixel is written below, so memory a picture of this size has given back serves unzeroed.
    QImage scaled = PictureBufferPool::shared().image(QSize(scaledWidth, scaledHeight), QImage::Format_RGB32);
    if (scaled.isNull())
        return std::nullopt;

    // The integer IDCT and smooth chroma upsampling matter only when the decoded pixels are shown
    // nearly one to one; a decode at least twice the bound is averaged down and hides the fast paths.
    int flags = 0;
    if (maxPixel && std::max(scaledWidth, scaledHeight) >= 2 * *maxPixel)
        flags |= TJFLAG_FASTDCT | TJFLAG_FASTUPSAMPLE;
    if (tjDecompress2(handle.get(), bytes, size, scaled.bits(), scaledWidth, int(scaled.bytesPerLine()),
                      scaledHeight, TJPF_BGRX, flags)
        != 0) {
        if (!recoverable()) {
            if (failure)
                *failure = codecReason(handle.get());
            return std::nullopt;
        }
        damaged = true;
    }

    const JpegMarkers markers = JpegMarkers::read(data);
    // The screen image a step evicts is usually the size of this one: its buffer serves unzeroed too.
    QImage image = ImageFit::fitted(scaled, QSize(width, height), maxPixel, [](QSize fit, QImage::Format format) {
        return PictureBufferPool::shared().image(fit, format);
    });
    scaled = QImage(); // at full size image is scaled itself; one reference lets the colour conversion work in place
    if (!markers.iccProfile.isEmpty())
        image = ColorConversion::fromIcc(std::move(image), markers.iccProfile);
    image = Orientation::upright(image, orientation.value_or(Orientation::fromExif(markers.exif)));
    if (damaged)
        DamagedMark::set(image);
    return image;
}

}
