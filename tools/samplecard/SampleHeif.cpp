/*
 * Turns a picture into the bytes of a HEIF file in memory, and can save them to a path. The pixels
 * are copied into a libheif image, encoded as HEVC into a context, and the Exif block is attached
 * to the resulting image handle; only then is the context serialised through a write callback.
 * Each libheif object is put into an owning pointer as soon as it is obtained, so an early return
 * releases whatever exists by then.
 */
#include "ExifBlock.h"
#include "SampleEncoders.h"
#include "SaveFile.h"

#include <libheif/heif.h>

#include <cstring>
#include <memory>

namespace {

// One deleter serves all libheif types: overload resolution picks the release function that
// matches the pointer held.
struct HeifFree {
    void operator()(heif_context* c) const { heif_context_free(c); }
    void operator()(heif_encoder* e) const { heif_encoder_release(e); }
    void operator()(heif_image* i) const { heif_image_release(i); }
    void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
    void operator()(heif_encoding_options* o) const { heif_encoding_options_free(o); }
};
template <typename T>
using HeifPtr = std::unique_ptr<T, HeifFree>;

// Write callback for heif_context_write; userdata is the QByteArray given there. Appending keeps
// the order if the data arrive in several calls.
heif_error appendTo(heif_context*, const void* data, size_t size, void* userdata)
{
    static_cast<QByteArray*>(userdata)->append(static_cast<const char*>(data), qsizetype(size));
    return {heif_error_Ok, heif_suberror_Unspecified, "Success"};
}

// Returns true on failure, so a caller can leave at once; error is touched only in that case.
bool failed(const heif_error& status, QString* error)
{
    if (status.code == heif_error_Ok)
        return false;
    if (error)
        *error = QStringLiteral("libheif: %1").arg(QString::fromUtf8(status.message));
    return true;
}

}

namespace SampleEncoders {

std::optional<QByteArray> encodeHeif(const QImage& source, const SampleExif& exif, QString* error, int quality,
                                     int containerOrientation)
{
    // Three bytes per pixel, which the interleaved RGB plane and the row copy below rely on.
    const QImage image = source.convertToFormat(QImage::Format_RGB888);
    HeifPtr<heif_context> context(heif_context_alloc());
    heif_encoder* rawEncoder = nullptr;
    if (failed(heif_context_get_encoder_for_format(context.get(), heif_compression_HEVC, &rawEncoder), error))
        return std::nullopt;
    HeifPtr<heif_encoder> encoder(rawEncoder);
    heif_encoder_set_logging_level(encoder.get(), 0);
    if (failed(heif_encoder_set_lossy_quality(encoder.get(), quality), error))
        return std::nullopt;
    // Speed over size: sample cards hold many of these.
    heif_encoder_set_parameter_string(encoder.get(), "preset", "ultrafast");

    heif_image* rawImage = nullptr;
    if (failed(heif_image_create(image.width(), image.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB,
                                 &rawImage),
               error))
        return std::nullopt;
    HeifPtr<heif_image> heifImage(rawImage);
    if (failed(heif_image_add_plane(heifImage.get(), heif_channel_interleaved, image.width(), image.height(), 8),
               error))
        return std::nullopt;
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(heifImage.get(), heif_channel_interleaved, &stride);
    // Copied row by row because both sides may pad their rows: five pixels take 15 bytes, but a
    // QImage scan line is aligned to 16, and libheif picks its own stride.
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(plane + qsizetype(y) * stride, image.constScanLine(y), size_t(image.width()) * 3);

    HeifPtr<heif_encoding_options> options(heif_encoding_options_alloc());
    // Checked before the cast below, since the enum has values only for the EXIF codes 1 to 8.
    if (containerOrientation < 1 || containerOrientation > 8) {
        if (error)
            *error = QStringLiteral("container orientation %1 is not 1 to 8").arg(containerOrientation);
        return std::nullopt;
    }
    // libheif writes the irot and imir boxes that turn the stored picture this way.
    options->image_orientation = heif_orientation(containerOrientation);
    heif_image_handle* rawHandle = nullptr;
    if (failed(heif_context_encode_image(context.get(), heifImage.get(), encoder.get(), options.get(), &rawHandle),
               error))
        return std::nullopt;
    HeifPtr<heif_image_handle> handle(rawHandle);

    // Comes after the encoding because the metadata is linked to an image through its handle.
    const std::optional<QByteArray> exifBlock = ExifBlock::tiffStructure(exif, error);
    if (!exifBlock)
        return std::nullopt;
    if (failed(heif_context_add_exif_metadata(context.get(), handle.get(), exifBlock->constData(),
                                              int(exifBlock->size())),
               error))
        return std::nullopt;

    QByteArray bytes;
    // The 1 is the version of the writer structure, not a count.
    heif_writer writer{1, &appendTo};
    if (failed(heif_context_write(context.get(), &writer, &bytes), error))
        return std::nullopt;
    return bytes;
}

bool writeHeif(const QString& path, const QImage& image, const SampleExif& exif, QString* error, int quality,
               int containerOrientation)
{
    const std::optional<QByteArray> bytes = encodeHeif(image, exif, error, quality, containerOrientation);
    // When encoding fails, saveFile is not called and error keeps the encoder's text.
    return bytes && saveFile(path, *bytes, error);
}

}

#if defined(__SANITIZE_ADDRESS__)
// libx265 3.5 leaks a few buffers per encoder it opens (FrameFilter); that is not ours to report.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libx265.so\n";
}
#endif
