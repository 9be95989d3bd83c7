// Sharpness read from files: the cropped JPEG decode reads what a full decode holds, the score
// follows the focus point, and RAW files are judged on a large enough preview.
#include "sharpness/JpegLuma.h"
#include "sharpness/SharpnessReading.h"
#include "JpegFixtures.h"
#include "SampleEncoders.h"
#include "SharpnessTestPictures.h"
#include "TempCard.h"

#include <gtest/gtest.h>

namespace {

using namespace SharpnessTestPictures;

// An encoding failure is recorded without stopping, since ASSERT cannot be used in a function that
// returns a value. The caller then gets an empty array, which fails again at its own check.
QByteArray jpeg(const QImage& picture, const SampleExif& exif = {})
{
    QString error;
    const std::optional<QByteArray> bytes = SampleEncoders::encodeJpeg(picture.convertToFormat(QImage::Format_RGB888), exif, &error);
    EXPECT_TRUE(bytes) << error.toStdString();
    return bytes.value_or(QByteArray());
}

struct Stream {
    const char* name;
    QByteArray (*make)(const QImage&);
};

class CroppedDecode : public testing::TestWithParam<Stream> {};

// The reference is the full decode of the same stream and not the picture that went in: JPEG is
// lossy, so only two decodes of the same bytes can be held to exact equality.
TEST_P(CroppedDecode, readsTheSamePixelsAsTheFullDecodesCrop)
{
    // Neither side is a multiple of 8 or 16 (613 is 38 × 16 + 5, 409 is 25 × 16 + 9), so the last
    // column and row of blocks are only partly filled.
    const QImage picture = SampleEncoders::photo(613, 409, 21).convertToFormat(QImage::Format_RGB888);
    const QByteArray stream = GetParam().make(picture);
    // An empty rectangle asks for the whole picture, so the picture's full size and the size of
    // the decoded luma must agree here.
    const std::optional<JpegLuma::Picture> full = JpegLuma::read(stream, QRect());
    ASSERT_TRUE(full);
    ASSERT_EQ(full->full, picture.size());
    ASSERT_EQ(full->luma.size(), picture.size());
    // Edges of iMCUs and none, the picture's own edges, and a part reaching beyond them.
    for (const QRect part : {QRect(0, 0, 16, 16), QRect(17, 33, 101, 57), QRect(500, 300, 113, 109),
                             QRect(1, 400, 612, 9), QRect(590, 390, 100, 100)}) {
        const std::optional<JpegLuma::Picture> cropped = JpegLuma::read(stream, part);
        ASSERT_TRUE(cropped);
        // The expected crop is clipped first, because QImage::copy would fill whatever lies beyond
        // the picture. The last part starts at 590,390 and keeps 23 × 19 of its 100 × 100 pixels.
        const QRect inside = part.intersected(QRect(QPoint(0, 0), picture.size()));
        EXPECT_EQ(cropped->luma, full->luma.copy(inside)) << GetParam().name << " part at " << part.x() << "," << part.y();
    }
}

// Gives the encoder the one-parameter signature that Stream::make holds; a default argument is not
// part of a function pointer's type.
QByteArray sampleJpeg(const QImage& picture) { return jpeg(picture); }

INSTANTIATE_TEST_SUITE_P(Streams, CroppedDecode,
                         testing::Values(Stream{"camera", sampleJpeg}, Stream{"restartMarkers", JpegFixtures::withRestartMarkers},
                                         Stream{"progressive", JpegFixtures::progressive}),
                         [](const testing::TestParamInfo<Stream>& info) { return info.param.name; });

TEST(CroppedDecode, refusesWhatIsNoJpeg)
{
    EXPECT_FALSE(JpegLuma::read(QByteArray("not a picture"), QRect(0, 0, 8, 8)));
    EXPECT_FALSE(JpegLuma::size(QByteArray()));
}

// Two frames of one scene, sharp only around an off-centre point or only in the middle.
class FocusFollowing : public testing::Test {
protected:
    static constexpr QSize size{640, 480};
    const QPoint focus{480, 120};
    const QImage scene = texture(size, 5);
    // Reaches 60 pixels to each side of the focus point, more than the square judged around it: a
    // twelfth of the long side, as 500 is of 6000, makes about 53 pixels here.
    const QRect aroundFocus{focus.x() - 60, focus.y() - 60, 120, 120};
    // Slightly larger than the middle tenth that is judged without a focus point: 640 and 480
    // times the square root of a tenth are about 202 and 152, which fit into 220 × 160.
    const QRect middle{320 - 110, 240 - 80, 220, 160};

    // Writes the frame to the card and reads it back through the same entry point for both kinds
    // of call; without a focus point the metadata stays empty. A missing reading is recorded as a
    // failure and scored 0, so that it is not dereferenced.
    double scoreOf(const QImage& frame, const std::optional<QPoint>& focusPoint)
    {
        const QString path = card.write(QStringLiteral("frame.jpg"), jpeg(frame));
        ImageMetadata metadata;
        if (focusPoint) {
            FocusArea area;
            area.centre = *focusPoint;
            metadata.focusAreas.push_back(area);
        }
        const std::optional<SharpnessReading> reading = SharpnessReading::of(path, metadata);
        EXPECT_TRUE(reading);
        if (!reading)
            return 0;
        // Pins the route as well, so the scores compared below all come from the cropped decode.
        EXPECT_EQ(reading->source, SharpnessReading::Source::jpegCrop);
        return reading->score;
    }

    TempCard card;
};

// Both frames share one scene and one blur of sigma 3 and differ only in where the sharp patch
// lies, so their order tells which area was judged.
TEST_F(FocusFollowing, theFrameSharpAtTheFocusPointWins)
{
    const QImage sharpAtFocus = sharpOnlyIn(scene, aroundFocus, 3);
    const QImage sharpInMiddle = sharpOnlyIn(scene, middle, 3);
    EXPECT_GT(scoreOf(sharpAtFocus, focus), scoreOf(sharpInMiddle, focus));
    // Without a focus point the middle is judged, and the order turns round.
    EXPECT_LT(scoreOf(sharpAtFocus, std::nullopt), scoreOf(sharpInMiddle, std::nullopt));
}

TEST_F(FocusFollowing, theAreaIsReportedInThePictureMeasured)
{
    const QString path = card.write(QStringLiteral("frame.jpg"), jpeg(scene));
    ImageMetadata metadata;
    FocusArea area;
    area.centre = focus;
    metadata.focusAreas.push_back(area);
    const std::optional<SharpnessReading> reading = SharpnessReading::of(path, metadata);
    ASSERT_TRUE(reading);
    EXPECT_EQ(reading->picture, size);
    EXPECT_EQ(reading->area.kind, SharpnessArea::Kind::focusPoint);
    // Only the centres are compared, so the side of the square is left open. For an even side
    // QRect::center() rounds down: x runs from 450 to 509 and gives 479, not 480. The expected
    // value goes through the same rounding.
    EXPECT_EQ(reading->area.rect.center(), QRect(focus - QPoint(30, 30), QSize(60, 60)).center());
}

// A RAW is judged on its preview when that is at least half the sensor's size, else decoded whole.
struct RawCase {
    const char* name;
    int previewLongSide;
    SharpnessReading::Source source;
};

class RawSharpness : public testing::TestWithParam<RawCase> {};

TEST_P(RawSharpness, readsThePreviewOnlyWhenItIsLargeEnough)
{
    const QImage mosaic = SampleEncoders::photo(640, 424, 9);
    SampleEncoders::DngPreview preview;
    preview.longSide = GetParam().previewLongSide;
    QString error;
    const std::optional<QByteArray> dng = SampleEncoders::encodeDng(mosaic, SampleExif{}, &error, preview);
    ASSERT_TRUE(dng) << error.toStdString();
    TempCard card;
    const std::optional<SharpnessReading> reading = SharpnessReading::of(card.write(QStringLiteral("shot.dng"), *dng), {});
    ASSERT_TRUE(reading);
    EXPECT_EQ(reading->source, GetParam().source);
    // The exact score is left open, as it depends on the source; above zero it shows that a
    // picture with detail was measured.
    EXPECT_GT(reading->score, 0);
}

// The bound is inclusive: against a long side of 640, a preview of 320 is still used, while 256
// falls short and leads to the full decode.
INSTANTIATE_TEST_SUITE_P(Previews, RawSharpness,
                         testing::Values(RawCase{"fullSize", 640, SharpnessReading::Source::rawPreview},
                                         RawCase{"half", 320, SharpnessReading::Source::rawPreview},
                                         RawCase{"small", 256, SharpnessReading::Source::fullDecode},
                                         RawCase{"none", 0, SharpnessReading::Source::fullDecode}),
                         [](const testing::TestParamInfo<RawCase>& info) { return info.param.name; });

}
