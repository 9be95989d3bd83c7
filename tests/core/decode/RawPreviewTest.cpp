// RAW files shown through their embedded JPEG preview: when the preview is taken and when the sensor
// is rendered, its orientation and colour, damaged picture data, and what is read from the file.
#include "decode/DamagedMark.h"
#include "decode/ImageDecoder.h"
#include "decode/PictureSource.h"
#include "decode/RegularFile.h"
#include "ColourReference.h"
#include "SampleEncoders.h"
#include "TempCard.h"

#include <QColor>
#include <array>
#include <cmath>
#include <gtest/gtest.h>

namespace {

using ColourReference::adobeToSrgb;
using ColourReference::channelDistance;

// The mosaic shows the landscape; every preview is painted in a colour the landscape does not hold,
// so the centre pixel tells which of the two was decoded.
constexpr QRgb previewColour = qRgb(200, 40, 160);
constexpr int mosaicWidth = 640;
constexpr int mosaicHeight = 424;

QImage flat(QSize size, QRgb colour)
{
    QImage image(size, QImage::Format_RGB888);
    image.fill(colour);
    return image;
}

SampleExif exifWith(int orientation)
{
    SampleExif exif;
    exif.make = QStringLiteral("Canon");
    exif.model = QStringLiteral("Canon EOS R5");
    exif.orientation = orientation;
    return exif;
}

QByteArray dng(const QImage& mosaic, int orientation, const SampleEncoders::DngPreview& preview)
{
    QString error;
    const std::optional<QByteArray> bytes = SampleEncoders::encodeDng(mosaic, exifWith(orientation), &error, preview);
    EXPECT_TRUE(bytes) << error.toStdString();
    return bytes.value_or(QByteArray());
}

SampleEncoders::DngPreview flatPreview(int longSide, QSize mosaic = {mosaicWidth, mosaicHeight})
{
    SampleEncoders::DngPreview preview;
    preview.longSide = longSide;
    preview.picture = flat(mosaic, previewColour);
    return preview;
}

bool showsPreview(const QImage& image)
{
    return channelDistance(image.pixel(image.width() / 2, image.height() / 2), previewColour) <= 6;
}

class RawPreviewTest : public ::testing::Test {
protected:
    TempCard card;
    const QImage landscape = SampleEncoders::photo(mosaicWidth, mosaicHeight, 5);
};

struct SourceCase {
    const char* name;
    int previewLongSide; // 0: none
    std::optional<int> maxPixel;
    const char* source;
    int longSide; // of the result
};

// The preview is taken exactly when it covers the bound (or everything the sensor gives), never for
// the full image.
TEST_F(RawPreviewTest, PreviewIsTakenExactlyWhenItCoversTheBound)
{
    const std::array<SourceCase, 7> cases{{
        {"full-size preview, thumbnail", 640, 256, "preview", 256},
        {"preview just covering", 300, 300, "preview", 300},
        {"preview one pixel short", 299, 300, "raw", 300},
        {"small preview", 160, 256, "raw", 256},
        {"no preview", 0, 256, "raw", 256},
        {"bound beyond the sensor", 640, 2160, "preview", 640},
        {"full image", 640, std::nullopt, "raw", 640},
    }};
    for (const SourceCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = card.write(QStringLiteral("%1.DNG").arg(QLatin1String(c.name)),
                                        dng(landscape, 1, flatPreview(c.previewLongSide)));
        const std::optional<QImage> image = ImageDecoder::decode(path, c.maxPixel);
        ASSERT_TRUE(image);
        EXPECT_EQ(PictureSource::of(*image), QLatin1String(c.source));
        EXPECT_EQ(showsPreview(*image), QLatin1String(c.source) == PictureSource::preview);
        EXPECT_EQ(image->width(), c.longSide);
        EXPECT_NEAR(image->height(), c.longSide * mosaicHeight / mosaicWidth, 1);
        EXPECT_FALSE(DamagedMark::isSet(*image));
    }
}

// Previews are stored as the sensor sees; the RAW's orientation turns them upright, whatever the
// preview's own JPEG says (it says nothing here).
TEST_F(RawPreviewTest, TurnedRawsPreviewComesOutUpright)
{
    // Upright: left half red, right half blue, a bright top strip.
    QImage upright = flat({400, 200}, qRgb(220, 30, 30));
    for (int y = 0; y < upright.height(); ++y)
        for (int x = upright.width() / 2; x < upright.width(); ++x)
            upright.setPixel(x, y, y < 40 ? qRgb(250, 250, 250) : qRgb(30, 40, 220));
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < upright.width() / 2; ++x)
            upright.setPixel(x, y, qRgb(250, 250, 250));
    struct Case {
        int code;
        QTransform toStored; // the turn a camera held this way stores the scene with
    };
    for (const Case& c : {Case{3, QTransform().rotate(180)}, Case{6, QTransform().rotate(-90)},
                          Case{8, QTransform().rotate(90)}}) {
        SCOPED_TRACE(c.code);
        const QImage stored = upright.transformed(c.toStored);
        SampleEncoders::DngPreview preview;
        preview.longSide = 400;
        preview.picture = stored;
        const QImage mosaic = SampleEncoders::photo(stored.width(), stored.height(), 2);
        const QString path = card.write(QStringLiteral("turned%1.DNG").arg(c.code), dng(mosaic, c.code, preview));
        const std::optional<QImage> image = ImageDecoder::decode(path, 200);
        ASSERT_TRUE(image);
        ASSERT_EQ(PictureSource::of(*image), PictureSource::preview);
        ASSERT_EQ(image->size(), QSize(200, 100));
        EXPECT_LE(channelDistance(image->pixel(50, 70), qRgb(220, 30, 30)), 24);
        EXPECT_LE(channelDistance(image->pixel(150, 70), qRgb(30, 40, 220)), 24);
        EXPECT_LE(channelDistance(image->pixel(100, 5), qRgb(250, 250, 250)), 24);
    }
}

TEST_F(RawPreviewTest, AdobeRgbPreviewComesOutInSrgb)
{
    const QRgb adobeGreen = qRgb(120, 170, 100);
    const QRgb expected = adobeToSrgb(adobeGreen);
    ASSERT_GT(channelDistance(expected, adobeGreen), 20) << "the colour must tell the two spaces apart";
    SampleEncoders::DngPreview preview;
    preview.longSide = mosaicWidth;
    preview.picture = flat({mosaicWidth, mosaicHeight}, adobeGreen);
    preview.iccProfile = SampleEncoders::adobeRgbProfile();
    preview.quality = 95;
    const QString path = card.write(QStringLiteral("adobe.DNG"), dng(landscape, 1, preview));
    const std::optional<QImage> image = ImageDecoder::decode(path, 256);
    ASSERT_TRUE(image);
    ASSERT_EQ(PictureSource::of(*image), PictureSource::preview);
    const QRgb seen = image->pixel(image->width() / 2, image->height() / 2);
    EXPECT_LE(channelDistance(seen, expected), 4) << qPrintable(QColor(seen).name()) << " wanted "
                                                  << qPrintable(QColor(expected).name());
}

// The preview comes first in the file and the mosaic's 16-bit samples last, so cutting the file
// loses picture data and keeps the preview.
class DamagedRawTest : public RawPreviewTest {
protected:
    const QByteArray whole = dng(landscape, 1, flatPreview(mosaicWidth));
    const qsizetype mosaicStart = whole.size() - qsizetype(2) * mosaicWidth * mosaicHeight;
};

TEST_F(DamagedRawTest, PictureDataMissingShowsThePreviewMarkedDamaged)
{
    // Everything up to the mosaic: the directories say where the picture data would start.
    const QString path = card.write(QStringLiteral("nodata.DNG"), whole.left(mosaicStart));
    for (const std::optional<int> maxPixel : {std::optional<int>(256), std::optional<int>(2160), std::optional<int>()}) {
        SCOPED_TRACE(maxPixel.value_or(0));
        const std::optional<QImage> image = ImageDecoder::decode(path, maxPixel);
        ASSERT_TRUE(image);
        EXPECT_EQ(PictureSource::of(*image), PictureSource::preview);
        EXPECT_TRUE(showsPreview(*image));
        EXPECT_TRUE(DamagedMark::isSet(*image));
        EXPECT_EQ(image->width(), std::min(maxPixel.value_or(mosaicWidth), mosaicWidth));
    }
}

TEST_F(DamagedRawTest, PictureDataCutShortShowsThePreviewMarkedDamagedAtFullSize)
{
    // The mosaic cut after its first tenth: the full image finds out when the sensor is read.
    const QString path = card.write(QStringLiteral("cut.DNG"), whole.left(mosaicStart + (whole.size() - mosaicStart) / 10));
    const std::optional<QImage> full = ImageDecoder::decode(path, std::nullopt);
    ASSERT_TRUE(full);
    EXPECT_EQ(PictureSource::of(*full), PictureSource::preview);
    EXPECT_TRUE(showsPreview(*full));
    EXPECT_TRUE(DamagedMark::isSet(*full));

    // Without a preview the cut file still gives nothing.
    const QByteArray bare = dng(landscape, 1, {});
    const QString barePath = card.write(QStringLiteral("bare.DNG"), bare.left(bare.size() / 10));
    EXPECT_FALSE(ImageDecoder::decode(barePath, std::nullopt));
    EXPECT_FALSE(ImageDecoder::decode(barePath, 256));
}

// A thumbnail reads the header and the preview, not the sensor data; rendering the sensor reads them.
TEST_F(RawPreviewTest, ThumbnailReadsThePreviewNotTheMosaic)
{
    const QImage big = SampleEncoders::photo(1600, 1066, 4);
    const qint64 mosaicBytes = qint64(2) * big.width() * big.height();
    SampleEncoders::DngPreview preview;
    preview.longSide = big.width();
    const QByteArray withPreview = dng(big, 1, preview);
    const QString path = card.write(QStringLiteral("big.DNG"), withPreview);
    const qint64 previewAndHeader = withPreview.size() - mosaicBytes;

    const qint64 before = RegularFile::bytesReadOnThisThread();
    const std::optional<QImage> thumbnail = ImageDecoder::decode(path, 256);
    const qint64 thumbnailRead = RegularFile::bytesReadOnThisThread() - before;
    ASSERT_TRUE(thumbnail);
    ASSERT_EQ(PictureSource::of(*thumbnail), PictureSource::preview);
    EXPECT_GE(thumbnailRead, previewAndHeader - 4096);
    EXPECT_LE(thumbnailRead, previewAndHeader + (qint64(128) << 10));

    const qint64 beforeFull = RegularFile::bytesReadOnThisThread();
    ASSERT_TRUE(ImageDecoder::decode(path, std::nullopt));
    EXPECT_GE(RegularFile::bytesReadOnThisThread() - beforeFull, mosaicBytes);
}

}
