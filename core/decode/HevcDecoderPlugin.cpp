/*
 * Gives libheif a table of callbacks that decode HEVC pictures through libde265. The Decoder made
 * by newDecoder comes back to the other callbacks as a raw pointer: pushData queues NAL units in
 * its context, decodeImage flushes and decodes them, and freeDecoder ends it. A decoded picture
 * leaves by one of two routes: toRgbImage converts 8-bit colour itself, and whatever it declines
 * is copied plane by plane by toHeifImage. The worker count is fixed while the table is built,
 * before a decoder can be made from it.
 */
#include "decode/HevcDecoderPlugin.h"

#include "decode/YCbCrConversion.h"

#include <algorithm>
#include <cstring>
#include <libde265/de265.h>
#include <libheif/heif.h>
#include <libheif/heif_plugin.h>
#include <optional>

namespace {

// Kept outside Decoder because the new_decoder callback receives no thread count. It is written
// once, while plugin() builds its table, and read for each new context.
int g_threads = 1;

heif_error ok() { return {heif_error_Ok, heif_suberror_Unspecified, "Success"}; }

// The error keeps the bare pointer, so the message has to outlive it; callers here pass string
// literals.
heif_error decoderError(const char* message)
{
    return {heif_error_Decoder_plugin_error, heif_suberror_Unspecified, message};
}

struct Decoder {
    de265_decoder_context* context = nullptr;
    // When set, a libde265 warning fails the decode instead of letting a flawed picture through.
    bool strict = false;
};

const char* pluginName() { return "Kestrel HEVC decoder (libde265, worker threads)"; }

int supportsFormat(heif_compression_format format)
{
    // Above the built-in decoder's 100, so that libheif picks this one.
    return format == heif_compression_HEVC ? 200 : 0;
}

heif_error newDecoder(void** out)
{
    // out is written only on success, so each failing path below has to free what was made before
    // it.
    auto* decoder = new Decoder;
    decoder->context = de265_new_decoder();
    if (!decoder->context) {
        delete decoder;
        return decoderError("libde265 could not make a decoder");
    }
    de265_set_verbosity(0);
    if (!de265_isOK(de265_start_worker_threads(decoder->context, g_threads))) {
        de265_free_decoder(decoder->context);
        delete decoder;
        return decoderError("libde265 could not start its workers");
    }
    *out = decoder;
    return ok();
}

void freeDecoder(void* raw)
{
    auto* decoder = static_cast<Decoder*>(raw);
    // The context goes first, because the struct holds the pointer to it.
    de265_free_decoder(decoder->context);
    delete decoder;
}

void setStrict(void* raw, int flag) { static_cast<Decoder*>(raw)->strict = flag != 0; }

// libheif hands over the parameter sets and the picture as NAL units, each after its size in four
// bytes, big-endian.
heif_error pushData(void* raw, const void* data, size_t size)
{
    auto* decoder = static_cast<Decoder*>(raw);
    const auto* bytes = static_cast<const uint8_t*>(data);
    size_t at = 0;
    while (at < size) {
        // at is below size here, so the subtraction cannot wrap, whereas a sum such as at + 4
        // could near the top of the range.
        if (size - at < 4)
            return {heif_error_Decoder_plugin_error, heif_suberror_End_of_data, "a NAL unit's size is cut short"};
        // The bytes 00 00 01 02 give 258. Each is widened before its shift, so a top byte of 0x80
        // or more does not shift into an int's sign bit.
        const uint32_t length = uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8
                                | uint32_t(bytes[at + 3]);
        at += 4;
        // The length is compared with what remains, not added to at, so a huge value cannot wrap
        // past the test. The second bound keeps the cast to int below from turning negative.
        if (length > size - at || length > uint32_t(INT32_MAX))
            return {heif_error_Decoder_plugin_error, heif_suberror_End_of_data, "a NAL unit runs past the data"};
        if (!de265_isOK(de265_push_NAL(decoder->context, bytes + at, int(length), 0, nullptr)))
            return decoderError("libde265 refused a NAL unit");
        at += length;
    }
    return ok();
}

// The matrix the bitstream names for its samples; none for one left to libheif (identity, YCgCo,
// derived from the primaries). A stream that names none (as one without colour information does)
// gets BT.601 at full range, as libheif gives such a picture.
std::optional<YCbCrConversion::Matrix> matrixOf(const de265_image* picture)
{
    const bool full = de265_get_image_full_range_flag(picture) != 0;
    // Each pair holds the red and blue luma weights; green is what remains to one, so for BT.709
    // it is 1 - 0.2126 - 0.0722 = 0.7152.
    switch (de265_get_image_matrix_coefficients(picture)) {
    case 1: return YCbCrConversion::Matrix{0.2126, 0.0722, full};
    // The stream's range flag is deliberately not passed on for an unspecified matrix; the
    // defaults decide the range too.
    case 2: return YCbCrConversion::Matrix{};
    case 5:
    case 6: return YCbCrConversion::Matrix{0.299, 0.114, full};
    case 7: return YCbCrConversion::Matrix{0.212, 0.087, full};
    case 9: return YCbCrConversion::Matrix{0.2627, 0.0593, full};
    default: return std::nullopt;
    }
}

// An 8-bit colour picture turned into red, green and blue planes on every core: libheif 1.15
// converts every picture to RGB before handing it over, on one thread, which takes longer than the
// decode. False when the picture is left to libheif's own conversion.
bool toRgbImage(const de265_image* picture, heif_image** out, heif_error* status)
{
    YCbCrConversion::Planes planes;
    // Only the shifts that equal one are set, so this relies on the others starting at zero.
    // Monochrome falls to the default and is left to toHeifImage.
    switch (de265_get_chroma_format(picture)) {
    case de265_chroma_420: planes.chromaShiftX = planes.chromaShiftY = 1; break;
    case de265_chroma_422: planes.chromaShiftX = 1; break;
    case de265_chroma_444: break;
    default: return false;
    }
    // HEVC codes luma and chroma depth separately, so checking the first plane alone would not do.
    for (int c = 0; c < 3; ++c) {
        if (de265_get_bits_per_pixel(picture, c) != 8)
            return false;
    }
    const std::optional<YCbCrConversion::Matrix> matrix = matrixOf(picture);
    if (!matrix)
        return false;
    const int width = de265_get_image_width(picture, 0);
    const int height = de265_get_image_height(picture, 0);
    // Odd sizes round up, because the last column or row still has a chroma sample: a width of 5
    // at shift 1 gives (5 + 1) >> 1 = 3, and at shift 0 stays 5.
    const QSize chroma((width + planes.chromaShiftX) >> planes.chromaShiftX,
                       (height + planes.chromaShiftY) >> planes.chromaShiftY);
    for (int c = 1; c < 3; ++c) {
        // A chroma plane smaller than the luma size calls for would make the conversion read past
        // its end.
        if (de265_get_image_width(picture, c) < chroma.width() || de265_get_image_height(picture, c) < chroma.height())
            return false;
    }
    planes.y = de265_get_image_plane(picture, 0, &planes.yStride);
    planes.cb = de265_get_image_plane(picture, 1, &planes.cbStride);
    planes.cr = de265_get_image_plane(picture, 2, &planes.crStride);
    planes.size = QSize(width, height);
    // Nothing has been allocated or written to out or status up to here, so returning false lets
    // the caller start afresh with the other route.
    if (!planes.y || !planes.cb || !planes.cr || width <= 0 || height <= 0)
        return false;

    heif_image* image = nullptr;
    *status = heif_image_create(width, height, heif_colorspace_RGB, heif_chroma_444, &image);
    // From here on true means "handled", even on failure: the error is in status, out stays
    // untouched, and the plane copy is not tried.
    if (status->code != heif_error_Ok)
        return true;
    YCbCrConversion::RgbPlanes rgb;
    const struct {
        heif_channel channel;
        uint8_t** plane;
        int* stride;
    } targets[3] = {{heif_channel_R, &rgb.r, &rgb.rStride}, {heif_channel_G, &rgb.g, &rgb.gStride},
                    {heif_channel_B, &rgb.b, &rgb.bStride}};
    // Releasing the image also frees the planes already added to it, so a failure at blue leaves
    // neither red nor green behind.
    for (const auto& target : targets) {
        *status = heif_image_add_plane(image, target.channel, width, height, 8);
        if (status->code != heif_error_Ok) {
            heif_image_release(image);
            return true;
        }
        *target.plane = heif_image_get_plane(image, target.channel, target.stride);
    }
    if (!YCbCrConversion::toRgb(planes, *matrix, rgb)) {
        heif_image_release(image);
        *status = decoderError("libde265 gave a picture without its planes");
        return true;
    }
    *out = image;
    *status = ok();
    return true;
}

// The decoded planes copied into a libheif image of the same layout.
heif_error toHeifImage(const de265_image* picture, heif_image** out)
{
    heif_colorspace colorspace = heif_colorspace_YCbCr;
    heif_chroma chroma = heif_chroma_420;
    int planes = 3;
    switch (de265_get_chroma_format(picture)) {
    // With a single plane the loop below stops after luma and does not ask for chroma the picture
    // lacks.
    case de265_chroma_mono:
        colorspace = heif_colorspace_monochrome;
        chroma = heif_chroma_monochrome;
        planes = 1;
        break;
    case de265_chroma_420: chroma = heif_chroma_420; break;
    case de265_chroma_422: chroma = heif_chroma_422; break;
    case de265_chroma_444: chroma = heif_chroma_444; break;
    }
    const int width = de265_get_image_width(picture, 0);
    const int height = de265_get_image_height(picture, 0);
    heif_image* image = nullptr;
    heif_error status = heif_image_create(width, height, colorspace, chroma, &image);
    if (status.code != heif_error_Ok)
        return status;
    const heif_channel channels[3] = {heif_channel_Y, heif_channel_Cb, heif_channel_Cr};
    for (int c = 0; c < planes; ++c) {
        const int bits = de265_get_bits_per_pixel(picture, c);
        const int planeWidth = de265_get_image_width(picture, c);
        const int planeHeight = de265_get_image_height(picture, c);
        int sourceStride = 0;
        const uint8_t* source = de265_get_image_plane(picture, c, &sourceStride);
        // From here each early return must release the image, which belongs to this function until
        // it is stored in out.
        if (!source || bits <= 0 || planeWidth <= 0 || planeHeight <= 0) {
            heif_image_release(image);
            return decoderError("libde265 gave a picture without its planes");
        }
        status = heif_image_add_plane(image, channels[c], planeWidth, planeHeight, bits);
        if (status.code != heif_error_Ok) {
            heif_image_release(image);
            return status;
        }
        int targetStride = 0;
        uint8_t* target = heif_image_get_plane(image, channels[c], &targetStride);
        // Samples deeper than 8 bits take two bytes: at 10 bits (10 + 7) / 8 = 2, so a row of 4000
        // samples is 8000 bytes. Rows are copied one at a time because the two strides may differ.
        const size_t rowBytes = size_t(planeWidth) * size_t((bits + 7) / 8);
        for (int y = 0; y < planeHeight; ++y)
            std::memcpy(target + size_t(y) * size_t(targetStride), source + size_t(y) * size_t(sourceStride), rowBytes);
    }
    *out = image;
    return ok();
}

heif_error decodeImage(void* raw, heif_image** out)
{
    auto* decoder = static_cast<Decoder*>(raw);
    // Marks the end of the input; without it libde265 could go on waiting for more NAL units
    // instead of finishing the picture.
    if (!de265_isOK(de265_flush_data(decoder->context)))
        return decoderError("libde265 could not take the end of the data");
    // The picture is taken as soon as it is out: with workers, the decoder keeps reporting more to
    // do until its output queue has been emptied.
    const de265_image* picture = nullptr;
    // Ends at the first picture, or when libde265 reports no more work. Clearing more before each
    // call means the loop goes on only if that call asks for it.
    for (int more = 1; more && !picture;) {
        more = 0;
        const de265_error status = de265_decode(decoder->context, &more);
        // Waiting for input is not a failure yet: the queue is still looked at below, and a
        // picture found there is used.
        if (status != DE265_OK && status != DE265_ERROR_WAITING_FOR_INPUT_DATA && !de265_isOK(status))
            return {heif_error_Decoder_plugin_error, heif_suberror_Unspecified, de265_get_error_text(status)};
        if (decoder->strict && de265_get_warning(decoder->context) != DE265_OK)
            return decoderError("the picture has errors");
        // Peeking leaves the picture in libde265's queue, which still owns it and its planes.
        picture = de265_peek_next_picture(decoder->context);
        // All input has been flushed, so another round could not bring what the decoder waits for.
        if (status == DE265_ERROR_WAITING_FOR_INPUT_DATA)
            break;
    }
    if (!picture)
        return decoderError("libde265 gave no picture");
    heif_error converted = ok();
    if (!toRgbImage(picture, out, &converted))
        converted = toHeifImage(picture, out);
    // Both routes read the picture's planes directly, so it is released only after them, and also
    // when the conversion failed.
    de265_release_next_picture(decoder->context);
    return converted;
}

}

namespace HevcDecoderPlugin {

const heif_decoder_plugin* plugin(int threads)
{
    // The first call's count holds for good: after plugin(4), plugin(8) still gives decoders with
    // 4 workers. Out-of-range counts are pulled in, so 0 becomes 1 and 64 becomes 32.
    static const heif_decoder_plugin made = [threads] {
        g_threads = std::clamp(threads, 1, 32);
        // Value-initialised, so callbacks not assigned below are null and not stray pointers.
        heif_decoder_plugin p{};
        p.plugin_api_version = 3;
        p.get_plugin_name = &pluginName;
        p.does_support_format = &supportsFormat;
        p.new_decoder = &newDecoder;
        p.free_decoder = &freeDecoder;
        p.push_data = &pushData;
        p.decode_image = &decodeImage;
        p.set_strict_decoding = &setStrict;
        p.id_name = idName;
        return p;
    }();
    return &made;
}

}
