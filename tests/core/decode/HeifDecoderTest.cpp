/*
 * These tests write their own HEIC samples with libheif, decode them through HeifDecoder::decode
 * or a libheif decoder chosen by id, and check sizes and pixels. The pixel-matching tests go from
 * writePhoto to decodedBy for the reference picture, and then to difference, which reduces two
 * pictures to a largest and a mean error. The thumbnail tests use writeWithThumbnail instead and
 * read the source of a decode from its colour. A sample must be written before anything reads it,
 * and sizes must be asserted before pixels are compared.
 */
#include "decode/HeifDecoder.h"
#include "decode/HevcDecoderPlugin.h"
#include "SampleEncoders.h"
#include "TempCard.h"

#include <QFile>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <cstring>
#include <gtest/gtest.h>
#include <libheif/heif.h>
#include <memory>

namespace {

// One deleter with an overload per libheif type lets a single alias own them all. unique_ptr skips
// the deleter for null, so an empty HeifPtr needs no special case.
struct HeifFree {
    void operator()(heif_context* c) const { heif_context_free(c); }
    void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
    void operator()(heif_image* i) const { heif_image_release(i); }
    void operator()(heif_encoder* e) const { heif_encoder_release(e); }
    void operator()(heif_decoding_options* o) const { heif_decoding_options_free(o); }
};
template <typename T>
using HeifPtr = std::unique_ptr<T, HeifFree>;

// How many thumbnails the file's primary image carries.
int thumbnailCount(const QString& path)
{
    HeifPtr<heif_context> context(heif_context_alloc());
    heif_image_handle* rawHandle = nullptr;
    // The checks short-circuit, so a handle is requested only from a context that was read. The -1
    // returned on failure cannot be mistaken for a real count of zero.
    if (heif_context_read_from_file(context.get(), QFile::encodeName(path).constData(), nullptr).code != heif_error_Ok
        || heif_context_get_primary_image_handle(context.get(), &rawHandle).code != heif_error_Ok)
        return -1;
    // Declared after the context, so it is released first on return.
    HeifPtr<heif_image_handle> handle(rawHandle);
    return heif_image_handle_get_number_of_thumbnails(handle.get());
}

// The primary image of the file decoded by the named libheif decoder, as interleaved RGBA rows.
QImage decodedBy(const QString& path, const char* decoderId)
{
    // Each failure below returns a null QImage, whose size is 0 x 0, so a caller that asserts the
    // size stops there instead of comparing nothing.
    HeifPtr<heif_context> context(heif_context_alloc());
    if (heif_context_read_from_file(context.get(), QFile::encodeName(path).constData(), nullptr).code != heif_error_Ok)
        return {};
    heif_image_handle* rawHandle = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &rawHandle).code != heif_error_Ok)
        return {};
    HeifPtr<heif_image_handle> handle(rawHandle);
    HeifPtr<heif_decoding_options> options(heif_decoding_options_alloc());
    // The options keep only the pointer, so the id string has to outlive the decode call.
    options->decoder_id = decoderId;
    heif_image* rawImage = nullptr;
    if (heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, options.get()).code
        != heif_error_Ok)
        return {};
    HeifPtr<heif_image> image(rawImage);
    // The stride is the distance in bytes between row starts and may exceed width * 4 when libheif
    // pads its rows.
    int stride = 0;
    const uint8_t* plane = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
    // The pixels are copied into storage that QImage owns, because the libheif image and its plane
    // are freed when this function returns.
    QImage out(width, height, QImage::Format_RGBA8888);
    for (int y = 0; y < height; ++y)
        std::memcpy(out.scanLine(y), plane + y * stride, size_t(width) * 4);
    return out;
}

// A picture of a single colour.
HeifPtr<heif_image> flat(QSize size, QColor colour)
{
    heif_image* rawImage = nullptr;
    if (heif_image_create(size.width(), size.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB, &rawImage).code
        != heif_error_Ok)
        return nullptr;
    HeifPtr<heif_image> image(rawImage);
    // heif_image_create sets up no pixel storage. The plane has to be added before
    // heif_image_get_plane can return memory to write to.
    heif_image_add_plane(image.get(), heif_channel_interleaved, size.width(), size.height(), 8);
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(image.get(), heif_channel_interleaved, &stride);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            // Rows advance by the stride, pixels by three bytes. With a stride of 1920, the pixel
            // at x = 2, y = 1 starts at byte 1920 + 6 = 1926.
            uint8_t* pixel = plane + y * stride + x * 3;
            pixel[0] = uint8_t(colour.red());
            pixel[1] = uint8_t(colour.green());
            pixel[2] = uint8_t(colour.blue());
        }
    return image;
}

// A red 640 x 480 picture carrying a blue 320 x 240 thumbnail: which of the two a decode drew on
// shows in its colour.
bool writeWithThumbnail(const QString& path)
{
    HeifPtr<heif_context> context(heif_context_alloc());
    heif_encoder* rawEncoder = nullptr;
    if (heif_context_get_encoder_for_format(context.get(), heif_compression_HEVC, &rawEncoder).code != heif_error_Ok)
        return false;
    HeifPtr<heif_encoder> encoder(rawEncoder);
    heif_encoder_set_lossy_quality(encoder.get(), 90);
    const HeifPtr<heif_image> red = flat({640, 480}, Qt::red);
    // Full size like the red one: heif_context_encode_thumbnail does the shrinking, fitting the
    // longer side to 320, which gives 320 x 240.
    const HeifPtr<heif_image> blue = flat({640, 480}, Qt::blue);
    heif_image_handle* primary = nullptr;
    heif_image_handle* thumbnail = nullptr;
    // The red picture goes first because libheif makes the first image encoded into a context the
    // primary one, and the thumbnail needs its handle to attach to.
    if (!red || !blue
        || heif_context_encode_image(context.get(), red.get(), encoder.get(), nullptr, &primary).code != heif_error_Ok)
        return false;
    // Owned from here on, so the early return below releases it too. The raw pointer stays usable
    // for the thumbnail call.
    const HeifPtr<heif_image_handle> primaryHandle(primary);
    if (heif_context_encode_thumbnail(context.get(), blue.get(), primary, encoder.get(), nullptr, 320, &thumbnail).code
        != heif_error_Ok)
        return false;
    const HeifPtr<heif_image_handle> thumbnailHandle(thumbnail);
    return heif_context_write_to_file(context.get(), QFile::encodeName(path).constData()).code == heif_error_Ok;
}

// The largest and the mean difference of any channel between two pictures of the same size.
struct Difference {
    int largest = 0;
    double mean = 0;
};

// The loops run over the size of a, so b must be at least as large. Callers assert equal sizes
// first.
Difference difference(const QImage& a, const QImage& b)
{
    // Converting both sides to one four-byte layout lets the bytes be compared by index, whatever
    // format each picture arrived in.
    const QImage left = a.convertToFormat(QImage::Format_RGBX8888);
    const QImage right = b.convertToFormat(QImage::Format_RGBX8888);
    Difference found;
    qint64 sum = 0;
    for (int y = 0; y < left.height(); ++y) {
        const uchar* l = left.constScanLine(y);
        const uchar* r = right.constScanLine(y);
        for (int x = 0; x < left.width() * 4; ++x) {
            // Every fourth byte is padding, not colour. Counting it would dilute the mean.
            if (x % 4 == 3)
                continue;
            const int d = std::abs(int(l[x]) - int(r[x]));
            found.largest = std::max(found.largest, d);
            sum += d;
        }
    }
    // Averaged over three channels per pixel: a 640 x 960 picture has 1,843,200 samples, so a mean
    // of 0.5 corresponds to a sum of 921,600.
    found.mean = double(sum) / (double(left.width()) * left.height() * 3);
    return found;
}

// A photo-like picture encoded with x265: in colour in the given chroma layout ("420", "422", "444"),
// or in grey as a monochrome picture when chroma is null.
bool writePhoto(const QString& path, const char* chroma)
{
    const bool grey = chroma == nullptr;
    // The format fixes the bytes per pixel, one for grey and three for colour, and must agree with
    // the channel and chroma chosen below and with the row copy.
    const QImage photo = SampleEncoders::photo(640, 960, 5).convertToFormat(grey ? QImage::Format_Grayscale8
                                                                                 : QImage::Format_RGB888);
    const heif_channel channel = grey ? heif_channel_Y : heif_channel_interleaved;
    heif_image* raw = nullptr;
    if (heif_image_create(photo.width(), photo.height(), grey ? heif_colorspace_monochrome : heif_colorspace_RGB,
                          grey ? heif_chroma_monochrome : heif_chroma_interleaved_RGB, &raw).code
        != heif_error_Ok)
        return false;
    const HeifPtr<heif_image> image(raw);
    heif_image_add_plane(image.get(), channel, photo.width(), photo.height(), 8);
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(image.get(), channel, &stride);
    // Copied row by row, since QImage and libheif may pad rows differently. Only the pixels move:
    // 640 bytes a row in grey, 1920 in colour.
    for (int y = 0; y < photo.height(); ++y)
        std::memcpy(plane + y * stride, photo.constScanLine(y), size_t(photo.width()) * (grey ? 1 : 3));
    HeifPtr<heif_context> context(heif_context_alloc());
    heif_encoder* rawEncoder = nullptr;
    if (heif_context_get_encoder_for_format(context.get(), heif_compression_HEVC, &rawEncoder).code != heif_error_Ok)
        return false;
    HeifPtr<heif_encoder> encoder(rawEncoder);
    heif_encoder_set_lossy_quality(encoder.get(), 80);
    // Set only for colour, as a monochrome picture has no chroma planes to lay out.
    if (chroma)
        heif_encoder_set_parameter_string(encoder.get(), "chroma", chroma);
    const bool encoded =
        heif_context_encode_image(context.get(), image.get(), encoder.get(), nullptr, nullptr).code == heif_error_Ok;
    return encoded && heif_context_write_to_file(context.get(), QFile::encodeName(path).constData()).code == heif_error_Ok;
}

// A monochrome picture is read from its grey plane, as libheif itself turns it into RGB.
TEST(HeifMonochromeTest, AGreyPictureGivesLibheifsOwnPixels)
{
    TempCard card;
    const QString path = card.path("IMG_0001.HEIC");
    ASSERT_TRUE(writePhoto(path, nullptr));
    heif_init(nullptr);
    const QImage builtIn = decodedBy(path, HevcDecoderPlugin::builtInIdName);
    ASSERT_EQ(builtIn.size(), QSize(640, 960));

    const std::optional<QImage> decoded = HeifDecoder::decode(path, std::nullopt);
    ASSERT_TRUE(decoded.has_value());
    ASSERT_EQ(decoded->size(), builtIn.size());
    // No tolerance here, unlike the colour layouts: each grey value must come through exactly.
    EXPECT_EQ(difference(*decoded, builtIn).largest, 0);
    // The bound applies to the longer side, so 480 on a 640 x 960 picture is exactly half and
    // gives 320 x 480.
    const std::optional<QImage> halved = HeifDecoder::decode(path, 480);
    ASSERT_TRUE(halved.has_value());
    EXPECT_EQ(halved->size(), QSize(320, 480));
}

class HeifLayoutTest : public ::testing::TestWithParam<const char*> {};

// The threaded decoder turns the picture into RGB itself, on every core: its pixels match those of
// libheif's built-in decoder and conversion within rounding, whatever the chroma layout.
TEST_P(HeifLayoutTest, TheThreadedDecoderGivesLibheifsOwnPixels)
{
    heif_init(nullptr);
    // libheif looks for a decoder id among the registered plugins, so this has to come before the
    // decode that names HevcDecoderPlugin::idName.
    ASSERT_EQ(heif_register_decoder_plugin(HevcDecoderPlugin::plugin(4)).code, heif_error_Ok);
    TempCard card;
    // Tall enough for many rows of coding blocks, which the workers decode side by side.
    const QString path = card.path("IMG_0001.HEIC");
    ASSERT_TRUE(writePhoto(path, GetParam()));

    const QImage threaded = decodedBy(path, HevcDecoderPlugin::idName);
    const QImage builtIn = decodedBy(path, HevcDecoderPlugin::builtInIdName);
    ASSERT_EQ(threaded.size(), QSize(640, 960));
    ASSERT_EQ(builtIn.size(), threaded.size());
    const Difference found = difference(threaded, builtIn);
    // The two limits catch different errors. A uniform shift of one level passes the first but has
    // a mean of 1 and fails the second, while a few badly wrong pixels barely move the mean but
    // break the first.
    EXPECT_LE(found.largest, 2);
    EXPECT_LT(found.mean, 0.5);
}

// A bound at most half the picture is served from the picture halved while it is interleaved:
// what a smooth downscale of libheif's own full-size picture gives.
TEST_P(HeifLayoutTest, AHalvedDecodeLooksLikeTheFullPictureScaledDown)
{
    TempCard card;
    const QString path = card.path("IMG_0001.HEIC");
    ASSERT_TRUE(writePhoto(path, GetParam()));
    heif_init(nullptr);
    const QImage full = decodedBy(path, HevcDecoderPlugin::builtInIdName);
    ASSERT_EQ(full.size(), QSize(640, 960));

    // 480 is exactly half of the longer side, and 300 lies below it, so the result has to be
    // smaller than the half-size picture.
    for (const int bound : {480, 300}) {
        const std::optional<QImage> bounded = HeifDecoder::decode(path, bound);
        ASSERT_TRUE(bounded.has_value());
        // The multiplication must come first, as 2 / 3 alone is zero in integers. 480 gives 320 x
        // 480 and 300 gives 200 x 300.
        ASSERT_EQ(bounded->size(), QSize(bound * 2 / 3, bound)) << bound;
        const QImage scaled = full.convertToFormat(QImage::Format_RGBX8888)
                                  .scaled(bounded->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // Only the mean is checked, so single pixels may differ between the two ways of scaling as
        // long as the pictures agree overall.
        const Difference found = difference(*bounded, scaled);
        EXPECT_LT(found.mean, 1.5) << bound;
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, HeifLayoutTest, ::testing::Values("420", "422", "444"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             // The suffix names each case by its layout, such as Chroma420, using
                             // only characters that GoogleTest accepts in test names.
                             return std::string("Chroma") + info.param;
                         });

// A bounded request is drawn from the file's thumbnail only when the thumbnail covers the bound.
struct BoundCase {
    // Empty asks for the picture without a bound.
    std::optional<int> maxPixel;
    QSize size;
    QColor colour;
};

class HeifThumbnailTest : public ::testing::TestWithParam<BoundCase> {};

TEST_P(HeifThumbnailTest, ServesABoundFromTheThumbnailOnlyWhenItCoversIt)
{
    TempCard card;
    const QString path = card.path("IMG_0002.HEIC");
    ASSERT_TRUE(writeWithThumbnail(path));
    // Confirms that the sample really carries a thumbnail. Without one, the red cases could pass
    // without a choice having been made.
    ASSERT_EQ(thumbnailCount(path), 1);
    const std::optional<QImage> image = HeifDecoder::decode(path, GetParam().maxPixel);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), GetParam().size);
    const QColor centre = image->pixelColor(image->width() / 2, image->height() / 2);
    const QColor expected = GetParam().colour;
    // The margin absorbs loss from encoding and colour conversion. Pure red and pure blue differ
    // by 255 in two channels, so 24 cannot confuse them.
    EXPECT_NEAR(centre.red(), expected.red(), 24);
    EXPECT_NEAR(centre.green(), expected.green(), 24);
    EXPECT_NEAR(centre.blue(), expected.blue(), 24);
}

// The cases sit on both sides of the thumbnail's 320 pixel width. 200 scales it to 200 x 150, and
// 320 is still covered exactly. 321 is one pixel too many, so the red primary is scaled instead,
// its height 321 * 480 / 640 = 240.75 rounding to 241. No bound gives the primary at full size.
INSTANTIATE_TEST_SUITE_P(Bounds, HeifThumbnailTest,
                         ::testing::Values(BoundCase{200, {200, 150}, Qt::blue}, BoundCase{320, {320, 240}, Qt::blue},
                                           BoundCase{321, {321, 241}, Qt::red}, BoundCase{std::nullopt, {640, 480}, Qt::red}));

}
