// The codecs behind ImageDecoder: orientation, colour, bounds, RAW half size, HEIF transforms, poster
// frames, and bad input that must yield no image, print nothing and not crash.
#include "decode/ImageDecoder.h"
#include "decode/RawDecoder.h"
#include "ColourReference.h"
#include "SampleEncoders.h"
#include "TempCard.h"

#include <QFile>
#include <QtConcurrent>
#include <array>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <libheif/heif.h>
#include <unistd.h>

namespace {

using ColourReference::adobeToSrgb;
using ColourReference::channelDistance;

// Row-major order: entry row * 4 + column is the block at that row and column. uprightBlocks()
// paints by this index and expectUprightBlocks() reads by it, so the two must change together. The
// colours differ from each other so that a wrong turn or mirror puts a wrong colour at some block
// centre.
const std::array<QRgb, 8> blockColours{qRgb(230, 30, 30), qRgb(30, 200, 40), qRgb(30, 40, 220), qRgb(240, 220, 30),
                                       qRgb(30, 210, 220), qRgb(220, 40, 210), qRgb(245, 245, 245), qRgb(15, 15, 15)};
// Checks sample block centres, 8 pixels from the nearest edge, which keeps lossy colour bleeding
// between neighbours away from the sampled pixel.
constexpr int block = 16;

// Upright reference: 4 × 2 blocks of distinct colours, 64 × 32 pixels.
QImage uprightBlocks()
{
    QImage image(4 * block, 2 * block, QImage::Format_RGB888);
    // Pixel (20, 17) lies in column 20 / 16 = 1 and row 17 / 16 = 1, so it takes entry 1 * 4 + 1 =
    // 5.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, blockColours[size_t((y / block) * 4 + x / block)]);
    return image;
}

// Where stored pixel (x, y) of a stored w × h picture appears upright, per the TIFF definition of the
// orientation codes (the visual side that stored row 0 and column 0 lie on).
QPoint uprightPosition(int code, int x, int y, int w, int h)
{
    // w and h are the stored dimensions, not the upright ones. For code 6 the 64 × 32 reference is
    // stored as 32 × 64, so stored pixel (0, 0) goes to (64 - 1 - 0, 0) = (63, 0), the upright top
    // right corner.
    switch (code) {
    case 2: return {w - 1 - x, y};
    case 3: return {w - 1 - x, h - 1 - y};
    case 4: return {x, h - 1 - y};
    case 5: return {y, x};
    case 6: return {h - 1 - y, x};
    case 7: return {h - 1 - y, w - 1 - x};
    case 8: return {y, w - 1 - x};
    // Code 1 lands here, and so does any value outside 2 to 8: the picture stays as stored.
    default: return {x, y};
    }
}

// The picture a camera would store for the upright reference under the given code.
QImage storedFor(const QImage& upright, int code)
{
    // Codes 5 to 8 swap rows and columns, so the stored width is the upright height. Codes 1 to 4
    // keep the dimensions.
    const bool sideways = code >= 5;
    const int w = sideways ? upright.height() : upright.width();
    const int h = sideways ? upright.width() : upright.height();
    QImage stored(w, h, QImage::Format_RGB888);
    // Walks the stored pixels and looks up where each one appears upright. The mapping is one to
    // one, so no stored pixel is left unset.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            stored.setPixel(x, y, upright.pixel(uprightPosition(code, x, y, w, h)));
    return stored;
}

// The colour at the centre of each block of an upright 4 × 2 picture, checked against the reference.
void expectUprightBlocks(const QImage& image, int tolerance)
{
    // Guards the pixel reads below against a picture of another size. A failed ASSERT leaves only
    // this helper; the calling test carries on after it.
    ASSERT_EQ(image.size(), QSize(4 * block, 2 * block));
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 4; ++column) {
            // Column 1 of row 0, for example, is read at (16 + 8, 8) = (24, 8).
            const QRgb seen = image.pixel(column * block + block / 2, row * block + block / 2);
            const QRgb wanted = blockColours[size_t(row * 4 + column)];
            EXPECT_LE(channelDistance(seen, wanted), tolerance)
                << "block " << column << "," << row << " is " << qPrintable(QColor(seen).name()) << " not "
                << qPrintable(QColor(wanted).name());
        }
}

// Only the orientation varies between tests; make and model are fixed and the remaining fields
// keep the defaults of SampleExif.
SampleExif exifWith(int orientation)
{
    SampleExif exif;
    exif.make = QStringLiteral("Canon");
    exif.model = QStringLiteral("Canon EOS R5");
    exif.orientation = orientation;
    return exif;
}

// A file that cannot be opened gives the same empty result as an empty file, so callers that need
// content must check for it themselves.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// GoogleTest builds a new fixture object for each test and each parameter case, so each one starts
// with its own TempCard.
class ImageDecoderTest : public ::testing::Test {
protected:
    TempCard card;
};

// --- orientation ---------------------------------------------------------------------------------

struct OrientationCase {
    // "JPG" selects the JPEG writer and any other text the TIFF writer. It also becomes part of
    // the test name, so it must stay alphanumeric.
    const char* format;
    int code;
};

class OrientationTest : public ImageDecoderTest, public ::testing::WithParamInterface<OrientationCase> {};

// Round trip: the upright reference is turned into what a camera would store, tagged with the same
// code and decoded. Only a decoder that undoes exactly that turn brings the blocks back to their
// places.
TEST_P(OrientationTest, StoredPictureComesOutUpright)
{
    const auto [format, code] = GetParam();
    const QImage stored = storedFor(uprightBlocks(), code);
    QString path;
    if (QByteArray(format) == "JPG") {
        path = card.path(QStringLiteral("o%1.JPG").arg(code));
        ASSERT_TRUE(SampleEncoders::writeJpeg(path, stored, exifWith(code), nullptr, {}, 95));
    } else {
        path = card.path(QStringLiteral("o%1.TIF").arg(code));
        ASSERT_TRUE(SampleEncoders::writeTiff(path, stored, exifWith(code)));
    }
    const std::optional<QImage> image = ImageDecoder::decode(path, std::nullopt);
    ASSERT_TRUE(image);
    // JPEG is lossy, so its colours may drift by up to 24; the TIFF has to come back nearly exact.
    expectUprightBlocks(*image, QByteArray(format) == "JPG" ? 24 : 2);
}

INSTANTIATE_TEST_SUITE_P(AllCodes, OrientationTest,
                         ::testing::Values(OrientationCase{"JPG", 1}, OrientationCase{"JPG", 2}, OrientationCase{"JPG", 3},
                                           OrientationCase{"JPG", 4}, OrientationCase{"JPG", 5}, OrientationCase{"JPG", 6},
                                           OrientationCase{"JPG", 7}, OrientationCase{"JPG", 8}, OrientationCase{"TIF", 1},
                                           OrientationCase{"TIF", 2}, OrientationCase{"TIF", 3}, OrientationCase{"TIF", 4},
                                           OrientationCase{"TIF", 5}, OrientationCase{"TIF", 6}, OrientationCase{"TIF", 7},
                                           OrientationCase{"TIF", 8}),
                         [](const auto& info) {
                             // Yields names such as JPG6. GoogleTest needs them unique, which
                             // holds as long as no format and code pair is listed twice.
                             return std::string(info.param.format) + std::to_string(info.param.code);
                         });

// --- colour --------------------------------------------------------------------------------------

TEST_F(ImageDecoderTest, AdobeRgbJpegComesOutInSrgb)
{
    const QRgb adobeGreen = qRgb(120, 170, 100);
    const QRgb expected = adobeToSrgb(adobeGreen);
    // A decoder that ignored the profile would return about adobeGreen. That is more than 20 away
    // from the expected colour while the check below allows 4, so such a decoder cannot pass.
    ASSERT_GT(channelDistance(expected, adobeGreen), 20) << "the colour must tell the two spaces apart";
    QImage flat(64, 64, QImage::Format_RGB888);
    flat.fill(adobeGreen);
    const QString path = card.path(QStringLiteral("adobe.JPG"));
    ASSERT_TRUE(SampleEncoders::writeJpeg(path, flat, exifWith(1), nullptr, SampleEncoders::adobeRgbProfile(), 95));

    // Runs at full size and shrunk from 64 to 16 pixels, so the colour conversion is checked with
    // and without a reduction. The picture is flat, so resizing by itself does not change the
    // colour.
    for (const std::optional<int> maxPixel : {std::optional<int>(), std::optional<int>(16)}) {
        const std::optional<QImage> image = ImageDecoder::decode(path, maxPixel);
        ASSERT_TRUE(image);
        const QRgb seen = image->pixel(image->width() / 2, image->height() / 2);
        EXPECT_LE(channelDistance(seen, expected), 4) << qPrintable(QColor(seen).name()) << " wanted "
                                                      << qPrintable(QColor(expected).name());
    }
}

// Counterpart of the Adobe RGB test with the same colour but no embedded profile: the values must
// come back unconverted, within the JPEG loss.
TEST_F(ImageDecoderTest, JpegWithoutProfileKeepsItsValues)
{
    QImage flat(32, 32, QImage::Format_RGB888);
    flat.fill(qRgb(120, 170, 100));
    const QString path = card.path(QStringLiteral("plain.JPG"));
    ASSERT_TRUE(SampleEncoders::writeJpeg(path, flat, exifWith(1), nullptr, {}, 95));
    const std::optional<QImage> image = ImageDecoder::decode(path, std::nullopt);
    ASSERT_TRUE(image);
    EXPECT_LE(channelDistance(image->pixel(16, 16), qRgb(120, 170, 100)), 4);
}

// --- bounds --------------------------------------------------------------------------------------

struct BoundCase {
    // An empty value asks for the full size.
    std::optional<int> maxPixel;
    int orientation;
    // Size after the orientation is applied, so codes 5 to 8 swap the stored width and height.
    QSize expected;
};

class JpegBoundTest : public ImageDecoderTest, public ::testing::WithParamInterface<BoundCase> {};

// The longer side must hit the bound exactly and the shorter one is rounded to nearest: 960 × 640
// at 256 gives 640 * 256 / 960 = 170.67, so 171.
TEST_P(JpegBoundTest, LongerSideIsExactlyTheBoundWhenShrinking)
{
    const BoundCase c = GetParam();
    const QImage photo = SampleEncoders::photo(960, 640, 7);
    const QString path = card.path(QStringLiteral("bound.JPG"));
    ASSERT_TRUE(SampleEncoders::writeJpeg(path, photo, exifWith(c.orientation)));
    const std::optional<QImage> image = ImageDecoder::decode(path, c.maxPixel);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), c.expected);
}

// The bounds sit around the points where a reduced decode stops being large enough. Half of 960 is
// 480, so 481 needs more than a half-size decode, and 959 must still shrink by one pixel. With
// codes 6 and 8 the upright picture is 640 × 960, so the bound applies to the height.
INSTANTIATE_TEST_SUITE_P(Bounds, JpegBoundTest,
                         ::testing::Values(BoundCase{std::nullopt, 1, {960, 640}}, BoundCase{256, 1, {256, 171}},
                                           BoundCase{120, 1, {120, 80}}, // exactly 1/8
                                           BoundCase{119, 1, {119, 79}}, BoundCase{481, 1, {481, 321}},
                                           BoundCase{959, 1, {959, 639}}, BoundCase{960, 1, {960, 640}},
                                           BoundCase{4000, 1, {960, 640}}, // never enlarged
                                           BoundCase{256, 6, {171, 256}}, BoundCase{300, 8, {200, 300}}));

// A reduced decode must look like the full picture resized well: a DCT factor below the bound or a
// crude resize shows as a larger difference.
TEST_F(ImageDecoderTest, ReducedJpegMatchesASmoothResizeOfTheFullPicture)
{
    const QImage photo = SampleEncoders::photo(960, 640, 3);
    const QString path = card.path(QStringLiteral("quality.JPG"));
    ASSERT_TRUE(SampleEncoders::writeJpeg(path, photo, exifWith(1), nullptr, {}, 92));
    const std::optional<QImage> full = ImageDecoder::decode(path, std::nullopt);
    ASSERT_TRUE(full);
    // On a 960 pixel side, 100 lies below one eighth (120), 256 between a quarter (240) and a half
    // (480), and 500 just above a half.
    for (const int maxPixel : {100, 256, 500}) {
        const std::optional<QImage> reduced = ImageDecoder::decode(path, maxPixel);
        ASSERT_TRUE(reduced);
        // The reference takes its size from the reduced picture, so a wrong size would not show
        // here; JpegBoundTest checks sizes. Both pictures come from the same file, so its JPEG
        // loss is in both and the difference mainly shows the reduction.
        const QImage reference = full->scaled(reduced->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        double total = 0;
        for (int y = 0; y < reference.height(); ++y)
            for (int x = 0; x < reference.width(); ++x) {
                const QRgb a = reference.pixel(x, y), b = reduced->pixel(x, y);
                // Sums the differences of three channels; dividing by 3 * width * height below
                // gives the mean difference per channel in levels of 0 to 255.
                total += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
            }
        // About 1 when the decode covered the bound; an undersized DCT factor blown up to the bound
        // measures 1.4 and more on this picture's fine grain.
        EXPECT_LT(total / (3.0 * reference.width() * reference.height()), 1.25) << "maxPixel " << maxPixel;
    }
}

// --- RAW -----------------------------------------------------------------------------------------

TEST(RawHalfSize, UsedExactlyWhenHalfTheSensorStillCoversTheBound)
{
    // The longer side decides: 6000 / 2 = 3000 covers 2160.
    EXPECT_TRUE(RawDecoder::decodesAtHalfSize(6000, 4000, 2160));
    // Equality still counts as covering, and one pixel more, as on the next line, does not.
    EXPECT_TRUE(RawDecoder::decodesAtHalfSize(6000, 4000, 3000));
    EXPECT_FALSE(RawDecoder::decodesAtHalfSize(6000, 4000, 3001));
    // A portrait sensor gives the same answer, because the longer side is used and not the width.
    EXPECT_TRUE(RawDecoder::decodesAtHalfSize(4000, 6000, 3000));
    // Without a bound the full size is wanted, which half the sensor cannot supply.
    EXPECT_FALSE(RawDecoder::decodesAtHalfSize(6000, 4000, std::nullopt));
}

TEST_F(ImageDecoderTest, DngDecodesUprightAndBoundedAtHalfAndFullSize)
{
    const QImage photo = SampleEncoders::photo(640, 424, 5);
    const QString path = card.path(QStringLiteral("raw.DNG"));
    ASSERT_TRUE(SampleEncoders::writeDng(path, photo, exifWith(1)));
    // 320 px at half size covers 300; 321 needs the full demosaic.
    for (const int maxPixel : {300, 320, 321, 640}) {
        const std::optional<QImage> image = ImageDecoder::decode(path, maxPixel);
        ASSERT_TRUE(image) << maxPixel;
        EXPECT_EQ(image->width(), maxPixel);
        // The integer division rounds down, so the check allows one pixel: for 300 it gives 300 *
        // 424 / 640 = 198, while the rounded height is 199.
        EXPECT_NEAR(image->height(), maxPixel * 424 / 640, 1);
        // The mosaic holds the picture's linear light: rendered in sRGB at the recorded exposure it
        // comes back close to the picture (no colour cast, no brightening, no BT.709 curve).
        const QImage reference = photo.scaled(image->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        double total = 0;
        // Samples every fourth pixel and leaves out an 8 pixel border, where demosaicing and
        // resizing have fewer neighbours to work from.
        for (int y = 8; y < reference.height() - 8; y += 4)
            for (int x = 8; x < reference.width() - 8; x += 4)
                total += channelDistance(reference.pixel(x, y), image->pixel(x, y));
        // Approximates the number of points visited above. For 300 × 199 the loops visit 46 * 71 =
        // 3266 and this gives 3248.25, so the mean comes out very slightly high.
        const double samples = ((reference.height() - 16) / 4.0) * ((reference.width() - 16) / 4.0);
        EXPECT_LT(total / samples, 12.0) << maxPixel;
    }
}

// The stored 320 × 212 becomes 212 × 320 upright under code 6. Bounded to 100 the width is 212 *
// 100 / 320 = 66.25, so 66. Leaving the turn out would give a landscape size.
TEST_F(ImageDecoderTest, DngOrientationIsApplied)
{
    const QString path = card.path(QStringLiteral("turned.DNG"));
    ASSERT_TRUE(SampleEncoders::writeDng(path, SampleEncoders::photo(320, 212, 9), exifWith(6)));
    const std::optional<QImage> image = ImageDecoder::decode(path, 100);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSize(66, 100));
}

// --- HEIF ----------------------------------------------------------------------------------------

// A HEIF whose image carries the container's own rotation (irot) or colour description (nclx), written
// with libheif directly: the sample encoders write neither.
bool writeHeifWith(const QString& path, const QImage& stored, heif_orientation orientation,
                   const heif_color_profile_nclx* nclx = nullptr)
{
    // Fixes the layout at three bytes per pixel, which the interleaved RGB plane and the row copy
    // below rely on.
    const QImage rgb = stored.convertToFormat(QImage::Format_RGB888);
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    heif_image* image = nullptr;
    // The chain stops at the first failure, for example when libheif has no HEVC encoder. The
    // handles not reached stay null, which the cleanup at the end depends on.
    bool ok = heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder).code == heif_error_Ok
              && heif_image_create(rgb.width(), rgb.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image)
                         .code == heif_error_Ok
              && heif_image_add_plane(image, heif_channel_interleaved, rgb.width(), rgb.height(), 8).code == heif_error_Ok;
    if (ok) {
        int stride = 0;
        uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
        // Copies row by row because the plane's stride and the QImage's bytes per line may be
        // padded differently; only width * 3 bytes of each row are pixels.
        for (int y = 0; y < rgb.height(); ++y)
            std::memcpy(plane + y * stride, rgb.constScanLine(y), size_t(rgb.width()) * 3);
        // Describes the pixels handed in, while output_nclx_profile below sets what the file
        // declares. Both use the same profile, so the encoder has no colour change to make.
        if (nclx)
            heif_image_set_nclx_color_profile(image, nclx);
        heif_encoder_set_lossy_quality(encoder, 95);
        heif_encoding_options* options = heif_encoding_options_alloc();
        // Only records the rotation in the container. The caller has to pass pixels that are
        // already stored turned.
        options->image_orientation = orientation;
        // The field is not const, hence the cast. The options only borrow the profile: the caller
        // still owns it and must keep it alive until this function returns.
        options->output_nclx_profile = const_cast<heif_color_profile_nclx*>(nclx);
        options->macOS_compatibility_workaround_no_nclx_profile = nclx ? 0 : 1; // else no colr box is written
        ok = heif_context_encode_image(context, image, encoder, options, nullptr).code == heif_error_Ok
             && heif_context_write_to_file(context, QFile::encodeName(path).constData()).code == heif_error_Ok;
        heif_encoding_options_free(options);
    }
    // Reached on success and on failure alike. Image and encoder are released only if the chain
    // above got far enough to create them.
    if (image)
        heif_image_release(image);
    if (encoder)
        heif_encoder_release(encoder);
    heif_context_free(context);
    return ok;
}

TEST_F(ImageDecoderTest, HeifRotationIsAppliedOnce)
{
    // Stored turned for code 6 and marked with irot 90° clockwise: libheif turns it upright.
    const QString turned = card.path(QStringLiteral("turned.HIF"));
    // The stored picture is 32 × 64. One quarter turn gives the expected 64 × 32; no turn or two
    // turns would leave 32 × 64 and fail the size check in expectUprightBlocks().
    ASSERT_TRUE(writeHeifWith(turned, storedFor(uprightBlocks(), 6), heif_orientation_rotate_90_cw));
    const std::optional<QImage> image = ImageDecoder::decode(turned, std::nullopt);
    ASSERT_TRUE(image);
    expectUprightBlocks(*image, 40);

    // An EXIF orientation inside a HEIF is not applied on top of (or instead of) the container's.
    const QString exifOnly = card.path(QStringLiteral("exif.HEIC"));
    // The pixels are already upright although the EXIF says code 6, so a decoder that followed the
    // EXIF would return 32 × 64.
    ASSERT_TRUE(SampleEncoders::writeHeif(exifOnly, uprightBlocks(), exifWith(6), nullptr, 95));
    const std::optional<QImage> untouched = ImageDecoder::decode(exifOnly, std::nullopt);
    ASSERT_TRUE(untouched);
    expectUprightBlocks(*untouched, 40);
}

// Display P3 (D65, sRGB curve) to sRGB by the published matrices, independent of lcms.
QRgb displayP3ToSrgb(QRgb p3)
{
    // Undoes the sRGB curve, since the matrices only hold for linear light: 200 becomes 0.784 and
    // then about 0.578. Values up to 0.04045 lie on the curve's straight part.
    const auto decode = [](int v) {
        const double e = v / 255.0;
        return e <= 0.04045 ? e / 12.92 : std::pow((e + 0.055) / 1.055, 2.4);
    };
    const double r = decode(qRed(p3)), g = decode(qGreen(p3)), b = decode(qBlue(p3));
    // Linear Display P3 to XYZ. Each row sums to the matching D65 white component, 1.0 for Y. sRGB
    // has the same white point, so no adaptation step is needed before the second matrix.
    const double X = 0.4865709 * r + 0.2656677 * g + 0.1982173 * b;
    const double Y = 0.2289746 * r + 0.6917385 * g + 0.0792869 * b;
    const double Z = 0.0000000 * r + 0.0451134 * g + 1.0439444 * b;
    const auto encode = [](double v) {
        // Display P3 colours outside sRGB come out below 0 or above 1. Clamping keeps the result
        // within 0 to 255, as qRgb() would otherwise wrap it.
        v = std::clamp(v, 0.0, 1.0);
        return int(std::lround((v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055) * 255));
    };
    return qRgb(encode(3.2404542 * X - 1.5371385 * Y - 0.4985314 * Z), encode(-0.9692660 * X + 1.8760108 * Y + 0.0415560 * Z),
                encode(0.0556434 * X - 0.2040259 * Y + 1.0572252 * Z));
}

TEST_F(ImageDecoderTest, HeifNclxDisplayP3ComesOutInSrgb)
{
    const QRgb p3 = qRgb(200, 90, 60);
    const QRgb expected = displayP3ToSrgb(p3);
    // Ensures that reading the values as plain sRGB would miss by more than 12, well over the 5
    // allowed below.
    ASSERT_GT(channelDistance(expected, p3), 12);
    QImage flat(64, 64, QImage::Format_RGB888);
    flat.fill(p3);
    heif_color_profile_nclx* nclx = heif_nclx_color_profile_alloc();
    ASSERT_TRUE(nclx);
    // These are the P3 primaries with a D65 white point; with the sRGB curve on the next line they
    // describe Display P3, the space displayP3ToSrgb() assumes.
    nclx->color_primaries = heif_color_primaries_SMPTE_EG_432_1;
    nclx->transfer_characteristics = heif_transfer_characteristic_IEC_61966_2_1;
    // Governs only how RGB is turned into YCbCr for coding. The decoder has to use the same matrix
    // to get the RGB values back, but it does not change which colour is meant.
    nclx->matrix_coefficients = heif_matrix_coefficients_ITU_R_BT_601_6;
    nclx->full_range_flag = 1;
    const QString path = card.path(QStringLiteral("p3.HEIC"));
    const bool written = writeHeifWith(path, flat, heif_orientation_normal, nclx);
    // Freed before the result is asserted, because a failed ASSERT returns from the test at once
    // and would skip the release.
    heif_nclx_color_profile_free(nclx);
    ASSERT_TRUE(written);
    const std::optional<QImage> image = ImageDecoder::decode(path, std::nullopt);
    ASSERT_TRUE(image);
    const QRgb seen = image->pixel(32, 32);
    EXPECT_LE(channelDistance(seen, expected), 5) << qPrintable(QColor(seen).name()) << " wanted "
                                                  << qPrintable(QColor(expected).name());
}

// The shorter side is 320 * 256 / 480 = 170.67, rounded to 171, the same rounding as for JPEG.
TEST_F(ImageDecoderTest, HeifIsBounded)
{
    const QString path = card.path(QStringLiteral("bounded.HEIC"));
    ASSERT_TRUE(SampleEncoders::writeHeif(path, SampleEncoders::photo(480, 320, 2), exifWith(1)));
    const std::optional<QImage> image = ImageDecoder::decode(path, 256);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSize(256, 171));
}

// --- poster frames -------------------------------------------------------------------------------

struct PosterCase {
    const char* extension;
    // Degrees passed to the video writer. The cases show the turn as clockwise: the bright corner
    // moves from top left at 0 to top right at 90.
    int rotation;
    // The 320 × 180 clip is scaled by 0.8 to 256 × 144, with the sides swapped for 90 and 270.
    QSize expected;
    int brightCorner; // 0 top-left, 1 top-right, 2 bottom-right, 3 bottom-left, of the upright poster
};

class PosterTest : public ImageDecoderTest, public ::testing::WithParamInterface<PosterCase> {};

int luminance(QRgb c) { return qGray(c); }

// Size alone cannot tell 0 from 180 or 90 from 270, so the test also finds the bright corner of
// the frame, which is in a different place for each of the four rotations.
TEST_P(PosterTest, FirstFrameUprightInsideTheBox)
{
    const PosterCase c = GetParam();
    const QString path = card.path(QStringLiteral("clip.") + QLatin1String(c.extension));
    // Written as MP4 or MOV and renamed, as other extensions hold the same streams on a card.
    const QString written = card.path(QLatin1String(c.extension) == QLatin1String("MOV") ? QStringLiteral("w.MOV")
                                                                                        : QStringLiteral("w.MP4"));
    ASSERT_TRUE(SampleEncoders::writeVideo(written, 320, 180, 0.4, c.rotation));
    if (written != path) {
        ASSERT_TRUE(QFile::rename(written, path));
    }
    const std::optional<QImage> poster = ImageDecoder::videoPosterFrame(path);
    ASSERT_TRUE(poster);
    EXPECT_EQ(poster->size(), c.expected);
    const int w = poster->width(), h = poster->height();
    // Listed clockwise from the top left, the order in which brightCorner counts. The samples lie
    // 3 pixels inside the frame to stay off the outermost rows and columns.
    const std::array<int, 4> corners{luminance(poster->pixel(3, 3)), luminance(poster->pixel(w - 4, 3)),
                                     luminance(poster->pixel(w - 4, h - 4)), luminance(poster->pixel(3, h - 4))};
    for (int corner = 0; corner < 4; ++corner) {
        if (corner != c.brightCorner) {
            // The margin of 30 grey levels keeps compression noise from deciding which corner
            // counts as the bright one.
            EXPECT_GT(corners[size_t(c.brightCorner)], corners[size_t(corner)] + 30) << "corner " << corner;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Clips, PosterTest,
                         ::testing::Values(PosterCase{"MP4", 0, {256, 144}, 0}, PosterCase{"MOV", 90, {144, 256}, 1},
                                           PosterCase{"MP4", 180, {256, 144}, 2}, PosterCase{"MP4", 270, {144, 256}, 3},
                                           PosterCase{"M4V", 0, {256, 144}, 0}, PosterCase{"3GP", 90, {144, 256}, 1}),
                         [](const auto& info) {
                             return std::string(info.param.extension) + "_" + std::to_string(info.param.rotation);
                         });

// --- bad input -----------------------------------------------------------------------------------

// A quarter second of silence as a RIFF/WAVE file: a stream FFmpeg reads that holds no video.
QByteArray pcmWave()
{
    // 2000 samples at 8000 per second make the quarter second.
    const quint32 rate = 8000, samples = 2000;
    QByteArray wave;
    // WAVE numbers are little-endian, so the lowest byte goes first: 8000 is 0x1F40 and is written
    // as 40 1F 00 00.
    const auto u32 = [&](quint32 v) { for (int i = 0; i < 4; ++i) wave.append(char(v >> (8 * i))); };
    const auto u16 = [&](quint16 v) { wave.append(char(v)).append(char(v >> 8)); };
    wave.append("RIFF");
    // The RIFF size leaves out its own first 8 bytes: 44 bytes of headers minus 8 is 36, plus 2000
    // * 2 bytes of samples, 4036 in all.
    u32(36 + samples * 2);
    wave.append("WAVEfmt ");
    // In order: format chunk length, PCM, one channel, sample rate, bytes per second, bytes per
    // sample frame and bits per sample. At 16 bits mono a frame has 2 bytes, hence rate * 2.
    u32(16), u16(1), u16(1), u32(rate), u32(rate * 2), u16(2), u16(16);
    wave.append("data");
    u32(samples * 2);
    wave.append(QByteArray(int(samples * 2), '\0'));
    return wave;
}

// Everything written to the process's stderr while fn runs.
template <typename Fn>
QByteArray stderrDuring(Fn fn)
{
    // Sends out text buffered earlier while descriptor 2 still points to the real stderr, so it is
    // not counted as output of fn.
    std::fflush(stderr);
    // mkstemp() replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char name[] = "/tmp/kestrel-stderr-XXXXXX";
    const int capture = mkstemp(name);
    const int saved = dup(2);
    // Redirecting the descriptor itself also catches codec libraries that write through C stdio or
    // straight to descriptor 2. It affects the whole process, so output of other threads is
    // captured too.
    dup2(capture, 2);
    // fn has to return normally, because the real stderr is restored only after it.
    fn();
    // Must come before descriptor 2 is switched back, or text still buffered would go to the real
    // stderr and be missed.
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    close(capture);
    // Reads the capture by name, so the file may be unlinked only afterwards.
    QByteArray text = readAll(QString::fromLocal8Bit(name));
    unlink(name);
    return text;
}

TEST_F(ImageDecoderTest, BadInputYieldsNoImageAndPrintsNothing)
{
    const QImage photo = SampleEncoders::photo(320, 212, 4);
    // Writes a valid sample and hands back its bytes as raw material for the damaged files. It
    // uses EXPECT because ASSERT cannot be used in a function that returns a value; the ASSERT
    // after the five calls stops the test instead.
    const auto encoded = [&](const QString& name, auto write) {
        const QString path = card.path(QStringLiteral("good-") + name);
        EXPECT_TRUE(write(path));
        return readAll(path);
    };
    const QByteArray jpeg = encoded("a.JPG", [&](const QString& p) { return SampleEncoders::writeJpeg(p, photo, exifWith(1)); });
    const QByteArray heif = encoded("a.HEIC", [&](const QString& p) { return SampleEncoders::writeHeif(p, photo, exifWith(1)); });
    const QByteArray tiff = encoded("a.TIF", [&](const QString& p) { return SampleEncoders::writeTiff(p, photo, exifWith(1)); });
    const QByteArray dng = encoded("a.DNG", [&](const QString& p) { return SampleEncoders::writeDng(p, photo, exifWith(1)); });
    const QByteArray mp4 = encoded("a.MP4", [&](const QString& p) { return SampleEncoders::writeVideo(p, 320, 180, 0.4, 0); });
    ASSERT_FALSE(jpeg.isEmpty() || heif.isEmpty() || tiff.isEmpty() || dng.isEmpty() || mp4.isEmpty());

    QByteArray garbage(20000, Qt::Uninitialized);
    // The fixed seed gives the same bytes on every run, so a failure can be repeated. The top byte
    // is taken because the low bits of such a generator repeat after short periods.
    quint32 state = 12345;
    for (char& byte : garbage)
        byte = char((state = state * 1103515245u + 12345u) >> 24);
    // The first marker after the header turned into a non-marker: the stream cannot be parsed.
    QByteArray brokenMarker = jpeg;
    // Bytes 0 and 1 are the start marker FF D8; byte 2 is the FF that opens the next marker.
    brokenMarker[2] = 0x00;
    // A marker inside the headers with a length running past the end of the file.
    QByteArray brokenLength = jpeg.left(jpeg.indexOf("\xFF\xDB") + 2) + QByteArray("\xFF\xF0", 2);

    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // The extension matters as well as the bytes. A TIFF named DNG must give no image, whereas
    // ContentDecidesTheCodecWhenTheExtensionLies expects a JPEG named TIF or HEIC to decode.
    const std::vector<Case> photoCases{
        {"empty.JPG", {}},
        {"empty.HEIC", {}},
        {"empty.TIF", {}},
        {"empty.DNG", {}},
        {"garbage.JPG", garbage},
        {"garbage.HIF", garbage},
        {"garbage.TIFF", garbage},
        {"garbage.RAF", garbage},
        {"garbage.CR3", garbage},
        {"truncated.HEIC", heif.left(heif.size() / 2)},
        {"truncated.TIF", tiff.left(tiff.size() / 2)},
        {"truncated.DNG", dng.left(dng.size() / 2)},
        {"headeronly.JPG", jpeg.left(200)},
        {"brokenmarker.JPG", brokenMarker},
        {"brokenlength.JPG", brokenLength},
        {"text.NEF", QByteArray("not a raw file at all\n").repeated(100)},
        {"clip.JPG", mp4},              // a clip under a photo name
        {"tiff.DNG", tiff},             // a TIFF that claims to be a RAW
        {"truncatedclip.HEIC", mp4.left(mp4.size() / 2)},
    };
    const std::vector<Case> clipCases{
        {"empty.MP4", {}},
        {"garbage.MOV", garbage},
        {"garbage.MTS", garbage},
        {"truncated.MP4", mp4.left(400)},
        {"audio.MOV", pcmWave()}, // a clip with sound and no video stream
    };

    // One capture spans all cases, so unexpected output fails the test once and shows the text
    // without naming the file. GoogleTest reports failures on stdout, so a failing EXPECT in here
    // does not count as printed text.
    const QByteArray printed = stderrDuring([&] {
        for (const Case& c : photoCases) {
            const QString path = card.write(QLatin1String(c.name), c.bytes);
            // Each file is tried with and without a bound, since a bounded decode may take another
            // path through the codec.
            for (const std::optional<int> maxPixel : {std::optional<int>(), std::optional<int>(64)})
                EXPECT_FALSE(ImageDecoder::decode(path, maxPixel)) << c.name;
        }
        for (const Case& c : clipCases)
            EXPECT_FALSE(ImageDecoder::videoPosterFrame(card.write(QLatin1String(c.name), c.bytes))) << c.name;
        EXPECT_FALSE(ImageDecoder::decode(card.path(QStringLiteral("missing.JPG")), 64));
        EXPECT_FALSE(ImageDecoder::videoPosterFrame(card.path(QStringLiteral("missing.MP4"))));
        EXPECT_FALSE(ImageDecoder::decode(card.root(), 64)) << "a folder";
    });
    EXPECT_TRUE(printed.isEmpty()) << printed.constData();
}

TEST_F(ImageDecoderTest, ContentDecidesTheCodecWhenTheExtensionLies)
{
    const QImage photo = SampleEncoders::photo(320, 212, 8);
    const QString heifAsJpeg = card.path(QStringLiteral("heif.JPG"));
    const QString jpegAsHeif = card.path(QStringLiteral("jpeg.HEIC"));
    const QString jpegAsTiff = card.path(QStringLiteral("jpeg.TIF"));
    ASSERT_TRUE(SampleEncoders::writeHeif(heifAsJpeg, photo, exifWith(1)));
    ASSERT_TRUE(SampleEncoders::writeJpeg(jpegAsHeif, photo, exifWith(1)));
    ASSERT_TRUE(SampleEncoders::writeJpeg(jpegAsTiff, photo, exifWith(6)));
    // value_or() turns a failed decode into a null image of size 0 × 0, so it is reported as a
    // size mismatch and no empty optional is dereferenced.
    EXPECT_EQ(ImageDecoder::decode(heifAsJpeg, 160).value_or(QImage()).size(), QSize(160, 106));
    EXPECT_EQ(ImageDecoder::decode(jpegAsHeif, 160).value_or(QImage()).size(), QSize(160, 106));
    // Code 6 turns 320 × 212 into 212 × 320, so the height takes the bound. This shows that the
    // EXIF orientation of a JPEG is also applied under a TIFF name.
    EXPECT_EQ(ImageDecoder::decode(jpegAsTiff, 160).value_or(QImage()).size(), QSize(106, 160));
}

// --- threads -------------------------------------------------------------------------------------

TEST_F(ImageDecoderTest, ManyDecodesAtOnceGiveTheSameResults)
{
    const QImage photo = SampleEncoders::photo(320, 212, 6);
    // The mix covers four formats, three orientations and one embedded profile, so that state
    // shared between codecs or colour transforms would show up as a changed picture.
    QStringList files;
    files << card.path(QStringLiteral("t.JPG")) << card.path(QStringLiteral("t.HEIC")) << card.path(QStringLiteral("t.TIF"))
          << card.path(QStringLiteral("t.DNG")) << card.path(QStringLiteral("adobe.JPG"));
    ASSERT_TRUE(SampleEncoders::writeJpeg(files[0], photo, exifWith(6)));
    ASSERT_TRUE(SampleEncoders::writeHeif(files[1], photo, exifWith(1)));
    ASSERT_TRUE(SampleEncoders::writeTiff(files[2], photo, exifWith(3)));
    ASSERT_TRUE(SampleEncoders::writeDng(files[3], photo, exifWith(1)));
    ASSERT_TRUE(SampleEncoders::writeJpeg(files[4], photo, exifWith(1), nullptr, SampleEncoders::adobeRgbProfile()));
    const QString clip = card.path(QStringLiteral("t.MP4"));
    ASSERT_TRUE(SampleEncoders::writeVideo(clip, 320, 180, 0.4, 90));

    // Reference results, decoded one after another before any worker thread starts.
    std::vector<QImage> alone;
    for (const QString& file : files)
        alone.push_back(ImageDecoder::decode(file, 128).value_or(QImage()));
    const QImage posterAlone = ImageDecoder::videoPosterFrame(clip).value_or(QImage());

    // Five files times 6 plus 6 makes 36 jobs: 0 to 29 are photos and 30 to 35 poster frames.
    // Taking the job number modulo 5 puts different files next to each other, so different codecs
    // overlap.
    std::vector<int> jobs(files.size() * 6 + 6);
    std::iota(jobs.begin(), jobs.end(), 0);
    // An own pool of 8 threads keeps the overlap independent of the global pool and of the
    // machine's core count.
    QThreadPool pool;
    pool.setMaxThreadCount(8);
    // Blocks until all jobs are done, so capturing locals by reference is sound, and returns the
    // results in job order, which the comparison below relies on.
    const QList<QImage> together = QtConcurrent::blockingMapped<QList<QImage>>(&pool, jobs, [&](int job) {
        if (job >= files.size() * 6)
            return ImageDecoder::videoPosterFrame(clip).value_or(QImage());
        return ImageDecoder::decode(files[job % files.size()], 128).value_or(QImage());
    });
    for (size_t job = 0; job < jobs.size(); ++job) {
        // Must pick the reference by the same rule the mapped function uses to pick its file.
        const QImage& wanted = job >= size_t(files.size()) * 6 ? posterAlone : alone[job % size_t(files.size())];
        // Two null images compare equal, so without this check a decode that fails both alone and
        // in parallel would pass.
        ASSERT_FALSE(wanted.isNull());
        // Compares exactly, without tolerance: the same file at the same bound has to give
        // identical pixels on any thread.
        EXPECT_EQ(together[qsizetype(job)], wanted) << "job " << job;
    }
}

}
