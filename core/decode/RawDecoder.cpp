#include "decode/RawDecoder.h"

#include "decode/DamagedMark.h"
#include "decode/ImageFit.h"
#include "decode/Orientation.h"
#include "decode/PictureSource.h"
#include "decode/PixelLimit.h"
#include "decode/RawDataCheck.h"
#include "decode/RawPreview.h"
#include "decode/RawStream.h"

#include <QCoreApplication>
#include <libraw/libraw.h>
#include <memory>

namespace {

// LibRaw's default handlers print read failures and allocation failures to stderr. A read failure
// (the file ends early or its data do not decode) still lets processing "succeed" with a black or
// partial picture, so it is noted and fails the decode.
void silentMemoryError(void*, const char*, const char*) {}
void noteDataError(void* failed, const char*, const int) { *static_cast<bool*>(failed) = true; }

// Where the parser says the picture data start, checked against the file before anything is unpacked:
// LibRaw reads past the end of the file without complaint for several formats and then "decodes"
// whatever its buffer held. (Its data size is left stale by some parsers, so only the start is
// checked; a start of 0 is left alone, as headerless formats known by their size begin there.) Empty
// when the data start inside the file.
QString dataPlacementProblem(LibRaw& raw, qint64 fileSize)
{
    const qint64 offset = qint64(raw.get_internal_data_pointer()->unpacker_data.data_offset);
    if (offset < fileSize)
        return {};
    return QCoreApplication::translate("RawDecoder", "the RAW picture data are missing: they would start at byte %1 of a file of %2 bytes")
        .arg(offset)
        .arg(fileSize);
}

constexpr qint64 readPastEndSlack = qint64(1) << 20;

std::optional<QImage> failed(QString* failure, const QString& reason)
{
    if (failure)
        *failure = reason;
    return std::nullopt;
}

// The embedded preview decoded by the JPEG path, turned by the RAW's orientation: previews are stored
// as the sensor sees, and their own EXIF (when they have one) is not the camera's word on it. With
// covering, none unless the preview's longer side reaches covering.
std::optional<QImage> previewImage(RawDecoder::PreviewDecoder decoder, const RawStream& stream, const RawPreview& preview,
                                   std::optional<int> maxPixel, std::optional<int> covering, int orientation)
{
    const std::optional<QByteArray> bytes = preview.read(stream.file());
    if (!bytes)
        return std::nullopt;
    std::optional<QImage> image = decoder(*bytes, maxPixel, orientation);
    if (!image || image->isNull())
        return std::nullopt;
    if (covering && std::max(image->width(), image->height()) < *covering)
        return std::nullopt; // the file gave no size for the preview, and it is too small
    PictureSource::set(*image, PictureSource::preview);
    return image;
}

}

namespace RawDecoder {

std::optional<QSize> uprightSize(const QString& path)
{
    std::optional<RegularFile> file = RegularFile::open(path);
    if (!file)
        return std::nullopt;
    RawStream stream(std::move(*file), readTimeLimit);
    const auto raw = std::make_unique<LibRaw>(LIBRAW_OPTIONS_NONE);
    raw->set_memerror_handler(silentMemoryError, nullptr);
    try {
        if (raw->open_datastream(&stream) != LIBRAW_SUCCESS)
            return std::nullopt;
    } catch (...) {
        return std::nullopt;
    }
    const libraw_image_sizes_t& sizes = raw->imgdata.sizes;
    if (sizes.width == 0 || sizes.height == 0)
        return std::nullopt;
    return Orientation::uprightSize(QSize(sizes.width, sizes.height), Orientation::fromLibRawFlip(sizes.flip));
}

bool decodesAtHalfSize(int width, int height, std::optional<int> maxPixel)
{
    return maxPixel && *maxPixel > 0 && std::max(width, height) / 2 >= *maxPixel;
}

std::optional<QImage> decode(const QString& path, std::optional<int> maxPixel, PreviewDecoder previewDecoder, QString* failure)
{
    std::optional<RegularFile> file = RegularFile::open(path);
    if (!file)
        return std::nullopt;
    const qint64 fileSize = file->size();
    RawStream stream(std::move(*file), readTimeLimit);

    // One processor per decode: LibRaw objects are not shared between threads.
    const auto raw = std::make_unique<LibRaw>(LIBRAW_OPTIONS_NONE);
    raw->set_memerror_handler(silentMemoryError, nullptr);
    bool dataFailed = false;
    raw->set_dataerror_handler(noteDataError, &dataFailed);

    libraw_output_params_t& params = raw->imgdata.params;
    params.output_bps = 8;
    // sRGB primaries and the sRGB tone curve (LibRaw's default curve is BT.709's), exposure as recorded:
    // no histogram brightening, so an underexposed frame looks underexposed when culling.
    params.output_color = 1;
    params.gamm[0] = 1 / 2.4;
    params.gamm[1] = 12.92;
    params.no_auto_bright = 1;
    params.use_camera_wb = 1;
    params.user_flip = -1; // the camera's own orientation

    // LibRaw catches the stream's exception at each entry point; whatever might still escape it is
    // caught here.
    try {
        if (raw->open_datastream(&stream) != LIBRAW_SUCCESS)
            return failed(failure, stream.gaveUp());
        const libraw_image_sizes_t& sizes = raw->imgdata.sizes;
        if (sizes.width == 0 || sizes.height == 0)
            return std::nullopt;
        if (!PixelLimit::allows(sizes.raw_width, sizes.raw_height) || !PixelLimit::allows(sizes.width, sizes.height))
            return failed(failure, PixelLimit::refusal(std::max(sizes.raw_width, sizes.width),
                                                       std::max(sizes.raw_height, sizes.height)));
        const std::optional<RawPreview> preview = RawPreview::find(*raw, fileSize);
        const int orientation = Orientation::fromLibRawFlip(sizes.flip);
        // Data that are missing or too short for the picture decode to black without an error.
        QString dataProblem = dataPlacementProblem(*raw, fileSize);
        if (dataProblem.isEmpty())
            dataProblem = RawDataCheck::cutShort(*raw, stream.file());
        // A bounded picture comes from the camera's own rendering when that is large enough: it is
        // read and decoded at JPEG speed, and its colours are the ones the camera showed. Picture data
        // known to be missing or cut short do not stop it; the picture is then marked, as the shot is
        // damaged.
        // A bound beyond the sensor's own size asks for no more than the sensor gives.
        const std::optional<int> needed =
            maxPixel && *maxPixel > 0 ? std::optional<int>(std::min<int>(*maxPixel, std::max(sizes.width, sizes.height)))
                                      : std::nullopt;
        if (needed && preview && preview->mayCover(*needed)) {
            if (std::optional<QImage> image = previewImage(previewDecoder, stream, *preview, maxPixel, *needed, orientation)) {
                if (!dataProblem.isEmpty())
                    DamagedMark::set(*image);
                return image;
            }
        }
        // Damaged picture data leave the camera's preview to show, at whatever size it has, marked.
        const auto previewOr = [&](const QString& reason) -> std::optional<QImage> {
            if (preview)
                if (std::optional<QImage> image = previewImage(previewDecoder, stream, *preview, maxPixel, std::nullopt, orientation)) {
                    DamagedMark::set(*image);
                    return image;
                }
            return failed(failure, reason);
        };
        if (!dataProblem.isEmpty())
            return previewOr(dataProblem);
        params.half_size = decodesAtHalfSize(sizes.width, sizes.height, maxPixel) ? 1 : 0;

        stream.resetBytesPastEnd();
        const bool unpacked = raw->unpack() == LIBRAW_SUCCESS && !dataFailed;
        if (!stream.gaveUp().isEmpty())
            return failed(failure, stream.gaveUp());
        // A loader may read a block beyond the last byte of data that ends the file; more than that
        // means the picture data were cut short and the rest of the picture is whatever memory held.
        if (stream.bytesPastEnd() > readPastEndSlack)
            return previewOr(QCoreApplication::translate("RawDecoder", "the RAW picture data run past the end of the file (%1 bytes missing)")
                                 .arg(stream.bytesPastEnd()));
        if (!unpacked)
            return previewOr(QCoreApplication::translate("RawDecoder", "the RAW picture data are damaged"));
        if (raw->dcraw_process() != LIBRAW_SUCCESS || dataFailed)
            return previewOr(QCoreApplication::translate("RawDecoder", "the RAW picture data are damaged"));
    } catch (...) {
        return failed(failure, stream.gaveUp());
    }
    int width = 0, height = 0, colors = 0, bits = 0;
    raw->get_mem_image_format(&width, &height, &colors, &bits);
    if (width <= 0 || height <= 0 || (colors != 3 && colors != 1) || bits != 8)
        return std::nullopt;
    if (colors == 1) {
        QImage grey(width, height, QImage::Format_Grayscale8);
        if (grey.isNull() || raw->copy_mem_image(grey.bits(), int(grey.bytesPerLine()), 0) != LIBRAW_SUCCESS)
            return std::nullopt;
        QImage fitted = ImageFit::fitted(grey, grey.size(), maxPixel);
        PictureSource::set(fitted, PictureSource::raw);
        return fitted;
    }
    // LibRaw renders (curve, 8 bits, flip) its three bytes a pixel into the back three quarters of
    // each row of the 32-bit picture, which are then widened in place from the left: pixel i is
    // written at 4i before the source bytes at width + 3i are needed again. One buffer, no copy, and
    // the 32-bit layout is the one Qt scales quickly.
    QImage upright(width, height, QImage::Format_RGB32);
    if (upright.isNull())
        return std::nullopt;
    if (raw->copy_mem_image(upright.bits() + width, int(upright.bytesPerLine()), 0) != LIBRAW_SUCCESS)
        return std::nullopt;
    for (int y = 0; y < height; ++y) {
        uchar* row = upright.scanLine(y);
        const uchar* rgb = row + width;
        auto* pixels = reinterpret_cast<QRgb*>(row);
        for (int x = 0; x < width; ++x, rgb += 3)
            pixels[x] = qRgb(rgb[0], rgb[1], rgb[2]);
    }
    QImage fitted = ImageFit::fitted(upright, upright.size(), maxPixel);
    PictureSource::set(fitted, PictureSource::raw);
    return fitted;
}

}
