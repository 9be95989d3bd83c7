#include "decode/HeifDecoder.h"

#include "decode/ColorConversion.h"
#include "decode/HevcDecoderPlugin.h"
#include "decode/ImageFit.h"
#include "decode/PixelLimit.h"
#include "decode/PlanarRgb.h"
#include "decode/SourceFile.h"

#include <QByteArray>
#include <QThread>
#include <cstring>
#include <libheif/heif.h>
#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

namespace {

struct ContextFreer {
    void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HandleReleaser {
    void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct ImageReleaser {
    void operator()(heif_image* image) const { heif_image_release(image); }
};
struct OptionsFreer {
    void operator()(heif_decoding_options* options) const { heif_decoding_options_free(options); }
};
struct NclxFreer {
    void operator()(heif_color_profile_nclx* nclx) const { heif_nclx_color_profile_free(nclx); }
};

// Threads a decode may use: a grid's tiles side by side, and the rows of each coded picture.
int decodingThreads() { return std::max(1, QThread::idealThreadCount()); }

// Registers libheif's decoders, and ours ahead of them, once for the whole process; never released,
// as decodes may run until exit.
void initialiseOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        heif_init(nullptr);
        heif_register_decoder_plugin(HevcDecoderPlugin::plugin(decodingThreads()));
    });
}

// The smallest thumbnail the file carries that still covers the bound on its longer side; none when
// no thumbnail does (a full-size request is never served from one).
std::unique_ptr<heif_image_handle, HandleReleaser> coveringThumbnail(const heif_image_handle* primary,
                                                                     std::optional<int> maxPixel)
{
    std::unique_ptr<heif_image_handle, HandleReleaser> best;
    const int count = heif_image_handle_get_number_of_thumbnails(primary);
    if (!maxPixel || count <= 0)
        return best;
    std::vector<heif_item_id> ids(static_cast<size_t>(count));
    const int listed = heif_image_handle_get_list_of_thumbnail_IDs(primary, ids.data(), count);
    int bestSide = 0;
    for (int i = 0; i < listed; ++i) {
        heif_image_handle* raw = nullptr;
        if (heif_image_handle_get_thumbnail(primary, ids[size_t(i)], &raw).code != heif_error_Ok || !raw)
            continue;
        std::unique_ptr<heif_image_handle, HandleReleaser> thumbnail(raw);
        const int side = std::max(heif_image_handle_get_width(raw), heif_image_handle_get_height(raw));
        if (side >= *maxPixel && (!best || side < bestSide)) {
            best = std::move(thumbnail);
            bestSide = side;
        }
    }
    return best;
}

ColorConversion::Transfer transferOf(heif_transfer_characteristics characteristics)
{
    switch (characteristics) {
    case heif_transfer_characteristic_ITU_R_BT_470_6_System_M: return ColorConversion::Transfer::gamma22;
    case heif_transfer_characteristic_ITU_R_BT_470_6_System_B_G: return ColorConversion::Transfer::gamma28;
    case heif_transfer_characteristic_linear: return ColorConversion::Transfer::linear;
    // Camera and phone encoders tag display-referred pictures with the BT.709 family as often as with
    // sRGB itself; both are shown with the sRGB curve.
    default: return ColorConversion::Transfer::srgb;
    }
}

// The picture brought to sRGB from the colour description attached to the image.
QImage inSrgb(const QImage& image, const heif_image_handle* handle)
{
    switch (heif_image_handle_get_color_profile_type(handle)) {
    case heif_color_profile_type_prof:
    case heif_color_profile_type_rICC: {
        const size_t size = heif_image_handle_get_raw_color_profile_size(handle);
        if (size == 0 || size > (size_t(1) << 26))
            return image;
        QByteArray icc(qsizetype(size), Qt::Uninitialized);
        if (heif_image_handle_get_raw_color_profile(handle, icc.data()).code != heif_error_Ok)
            return image;
        return ColorConversion::fromIcc(image, icc);
    }
    case heif_color_profile_type_nclx: {
        heif_color_profile_nclx* raw = nullptr;
        if (heif_image_handle_get_nclx_color_profile(handle, &raw).code != heif_error_Ok || !raw)
            return image;
        const std::unique_ptr<heif_color_profile_nclx, NclxFreer> nclx(raw);
        const bool srgbPrimaries = nclx->color_primaries == heif_color_primaries_ITU_R_BT_709_5
                                   || nclx->color_primaries == heif_color_primaries_unspecified;
        const ColorConversion::Transfer transfer = transferOf(nclx->transfer_characteristics);
        if (srgbPrimaries && transfer == ColorConversion::Transfer::srgb)
            return image;
        if (nclx->color_primaries == heif_color_primaries_unspecified)
            return ColorConversion::fromPrimaries(image, {0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.3290}, transfer);
        return ColorConversion::fromPrimaries(
            image,
            {nclx->color_primary_red_x, nclx->color_primary_red_y, nclx->color_primary_green_x,
             nclx->color_primary_green_y, nclx->color_primary_blue_x, nclx->color_primary_blue_y,
             nclx->color_primary_white_x, nclx->color_primary_white_y},
            transfer);
    }
    default: return image;
    }
}


// A decoded picture, and the size of the full picture it may be a halving of.
struct Decoded {
    QImage image;
    QSize fullSize;
};

// The picture as libheif hands it over, as planes of red, green and blue (the HEVC decoder above
// converts on every core) or a grey plane, interleaved on every core and halved on the way when the
// bound allows. A null image when the decode gives another layout; none when the decode fails.
std::optional<Decoded> decodedAsPlanes(const heif_image_handle* handle, const heif_decoding_options* options,
                                       std::optional<int> maxPixel)
{
    heif_image* rawImage = nullptr;
    const heif_error decoded = heif_decode_image(handle, &rawImage, heif_colorspace_undefined, heif_chroma_undefined,
                                                 const_cast<heif_decoding_options*>(options));
    const std::unique_ptr<heif_image, ImageReleaser> image(rawImage);
    if (decoded.code != heif_error_Ok || !image)
        return std::nullopt;
    // A monochrome picture is its grey plane three times, as libheif turns it into RGB.
    const heif_colorspace colorspace = heif_image_get_colorspace(image.get());
    const heif_chroma chroma = heif_image_get_chroma_format(image.get());
    const bool grey = colorspace == heif_colorspace_monochrome && chroma == heif_chroma_monochrome;
    if (!grey && (colorspace != heif_colorspace_RGB || chroma != heif_chroma_444))
        return Decoded{};
    PlanarRgb::Planes planes;
    const struct {
        heif_channel channel;
        const uint8_t** plane;
        int* stride;
    } sources[3] = {{grey ? heif_channel_Y : heif_channel_R, &planes.r, &planes.rStride},
                    {grey ? heif_channel_Y : heif_channel_G, &planes.g, &planes.gStride},
                    {grey ? heif_channel_Y : heif_channel_B, &planes.b, &planes.bStride}};
    planes.size = QSize(heif_image_get_width(image.get(), sources[0].channel),
                        heif_image_get_height(image.get(), sources[0].channel));
    for (const auto& source : sources) {
        if (heif_image_get_bits_per_pixel_range(image.get(), source.channel) != 8
            || heif_image_get_width(image.get(), source.channel) != planes.size.width()
            || heif_image_get_height(image.get(), source.channel) != planes.size.height())
            return Decoded{};
        *source.plane = heif_image_get_plane_readonly(image.get(), source.channel, source.stride);
        if (!*source.plane || *source.stride < planes.size.width())
            return Decoded{};
    }
    const bool halved = maxPixel && PlanarRgb::halves(planes.size, *maxPixel);
    return Decoded{PlanarRgb::interleaved(planes, halved), planes.size};
}

// The picture as libheif converts it, four bytes a pixel even without alpha (libheif fills it
// opaque): the 32-bit layout is the one Qt scales quickly.
std::optional<Decoded> decodedAsRgba(const heif_image_handle* handle, const heif_decoding_options* options, bool alpha)
{
    heif_image* rawImage = nullptr;
    const heif_error decoded = heif_decode_image(handle, &rawImage, heif_colorspace_RGB, heif_chroma_interleaved_RGBA,
                                                 const_cast<heif_decoding_options*>(options));
    const std::unique_ptr<heif_image, ImageReleaser> image(rawImage);
    if (decoded.code != heif_error_Ok || !image)
        return std::nullopt;

    int stride = 0;
    const uint8_t* plane = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
    const int pixelBytes = 4;
    if (!plane || width <= 0 || height <= 0 || stride < width * pixelBytes)
        return std::nullopt;

    // Copied out of libheif's buffer, which is released on return.
    QImage upright(width, height, alpha ? QImage::Format_RGBA8888 : QImage::Format_RGBX8888);
    if (upright.isNull())
        return std::nullopt;
    for (int y = 0; y < height; ++y)
        std::memcpy(upright.scanLine(y), plane + qsizetype(y) * stride, size_t(width) * size_t(pixelBytes));
    return Decoded{upright, upright.size()};
}

}

namespace HeifDecoder {

std::optional<QImage> decode(const QString& path, std::optional<int> maxPixel, QString* failure)
{
    initialiseOnce();
    // Outlives the context, which reads from it without a copy.
    const std::optional<QByteArray> data = SourceFile::read(path);
    if (!data)
        return std::nullopt;
    const std::unique_ptr<heif_context, ContextFreer> context(heif_context_alloc());
    if (!context)
        return std::nullopt;
    // Far above any camera's picture, far below what a forged header could make libheif allocate.
    heif_context_set_maximum_image_size_limit(context.get(), 16384);
    heif_context_set_max_decoding_threads(context.get(), decodingThreads());
    if (heif_context_read_from_memory_without_copy(context.get(), data->constData(), size_t(data->size()), nullptr).code
        != heif_error_Ok)
        return std::nullopt;
    heif_image_handle* rawHandle = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &rawHandle).code != heif_error_Ok || !rawHandle)
        return std::nullopt;
    const std::unique_ptr<heif_image_handle, HandleReleaser> primary(rawHandle);
    const int claimedWidth = heif_image_handle_get_width(primary.get());
    const int claimedHeight = heif_image_handle_get_height(primary.get());
    if (!PixelLimit::allows(claimedWidth, claimedHeight)) {
        if (failure && claimedWidth > 0 && claimedHeight > 0)
            *failure = PixelLimit::refusal(claimedWidth, claimedHeight);
        return std::nullopt;
    }
    // A bounded request that a thumbnail in the file covers is served from it: a fraction of the
    // primary image's decode.
    const std::unique_ptr<heif_image_handle, HandleReleaser> thumbnail = coveringThumbnail(primary.get(), maxPixel);
    const heif_image_handle* handle = thumbnail ? thumbnail.get() : primary.get();

    const bool alpha = heif_image_handle_has_alpha_channel(handle) != 0;
    const std::unique_ptr<heif_decoding_options, OptionsFreer> options(heif_decoding_options_alloc());
    if (!options)
        return std::nullopt;
    options->ignore_transformations = 0;
    options->convert_hdr_to_8bit = 1;
    // An opaque 8-bit picture is converted here; alpha and deeper samples are left to libheif.
    std::optional<Decoded> upright;
    if (!alpha && heif_image_handle_get_luma_bits_per_pixel(handle) == 8) {
        upright = decodedAsPlanes(handle, options.get(), maxPixel);
        if (!upright)
            return std::nullopt;
    }
    if (!upright || upright->image.isNull())
        upright = decodedAsRgba(handle, options.get(), alpha);
    if (!upright || upright->image.isNull())
        return std::nullopt;

    // A thumbnail without a colour description of its own is taken to share the primary image's.
    const bool ownColour = heif_image_handle_get_color_profile_type(handle) != heif_color_profile_type_not_present;
    return inSrgb(ImageFit::fitted(upright->image, upright->fullSize, maxPixel), ownColour ? handle : primary.get());
}

}
