// The pipeline with its real codecs on real files: the bounds of each size, which file of a shot is
// decoded, and files that give no image.
#include "decode/DamagedMark.h"
#include "decode/DecodePipeline.h"
#include "decode/ImageDecoder.h"
#include "decode/PictureSource.h"
#include "decode/ScreenImageMark.h"
#include "SampleEncoders.h"
#include "QtPrinters.h"
#include "QtThreadSanitizerDefaults.h"
#include "TempCard.h"
#include "TestApplication.h"

#include <QFile>
#include <QImageWriter>
#include <QThread>
#include <atomic>
#include <cmath>
#include <future>
#include <ostream>

#include <gtest/gtest.h>

namespace {

// Registered while globals are initialised, so the environment is in place before googletest runs
// the first test. Googletest takes ownership of the object; the pointer exists only to give the
// call a place at namespace scope and must not be deleted.
const testing::Environment* const coreApplication = testing::AddGlobalTestEnvironment(new TestApplicationEnvironment);

// The macro must expand to a string literal, because it is joined with the rest of the path at
// compile time.
const QString cameras = QStringLiteral(KESTREL_SHARED_DIR "/fixtures/cameras");

// Blocks the calling thread until the request ends. A cancelled or resultless future returns
// nullopt too, the same value as a request that finished without an image, so it also records a
// failure: tests that expect no image cannot pass on a request that never delivered.
std::optional<QImage> await(QFuture<std::optional<QImage>> future)
{
    future.waitForFinished();
    // Checked before result(), which needs a stored result to return.
    if (future.isCanceled() || future.resultCount() == 0) {
        ADD_FAILURE() << "request did not finish";
        return std::nullopt;
    }
    return future.result();
}

// A missing image counts as 0, so a comparison with an expected size fails instead of
// dereferencing an empty optional.
int longerSide(const std::optional<QImage>& image) { return image ? std::max(image->width(), image->height()) : 0; }

// Googletest builds a new fixture object for each test, so every test starts with its own card and
// pipeline and the order lists hold only what that test requested. The pipeline is declared last
// and therefore destroyed first, before the card its files are on.
class DecodePipelineFilesTest : public testing::Test {
protected:
    TempCard card;
    DecodePipeline pipeline;  // the application's codecs
};

TEST_F(DecodePipelineFilesTest, JpegAtEverySize)
{
    QImage picture(600, 400, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    const QString path = card.path(QStringLiteral("DSCF0001.JPG"));
    ASSERT_TRUE(QImageWriter(path, "jpg").write(picture));
    const MediaItem item(QStringLiteral("DSCF0001"), MediaKind::photo, std::nullopt, path, std::nullopt);

    // Each request is awaited before the next is made, and the thumbnail comes first, so it cannot
    // be cut from the screen image requested after it.
    const std::optional<QImage> thumb = await(pipeline.thumbnail(item));
    const std::optional<QImage> screen = await(pipeline.screenImage(item, 300));
    const std::optional<QImage> full = await(pipeline.fullImage(item));

    EXPECT_EQ(longerSide(thumb), DecodePipeline::thumbnailMaxPixel);
    // A plain number bounds the longer side: 600 x 400 at 300 gives 300 x 200.
    EXPECT_EQ(longerSide(screen), 300);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->size(), QSize(600, 400));
    EXPECT_EQ(await(pipeline.cachedScreenImage(item))->size(), screen->size());
    // Each size keeps its own list, and one request of each size leaves the shot's id in it once.
    EXPECT_EQ(pipeline.screenOrder().result(), QStringList{"DSCF0001"});
    EXPECT_EQ(pipeline.thumbOrder().result(), QStringList{"DSCF0001"});
    EXPECT_EQ(pipeline.fullOrder().result(), QStringList{"DSCF0001"});
}

// A picture with detail at every scale, so a thumbnail scaled differently shows it.
QImage detailedPicture(QSize size)
{
    QImage picture(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        // Writing QRgb values straight into the row works because Format_RGB32 stores 32 bits per
        // pixel, and qRgb sets the alpha byte to 0xFF as that format expects.
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        // Red ramps across and green down, from 0 to 254 in a 3000 x 2000 picture. Blue is a
        // checkerboard of 40-pixel squares at 0 or 200 plus a fine pattern of 0 to 55, so it tops
        // out at 255 without overflowing the channel. At x = 40, y = 0 the square is odd and blue
        // is 200.
        for (int x = 0; x < size.width(); ++x)
            line[x] = qRgb(x * 255 / size.width(), y * 255 / size.height(), ((x / 40 + y / 40) % 2) * 200 + (x * y) % 56);
    }
    return picture;
}

// Mean absolute difference per channel over the pixels of two pictures of one size.
double meanDifference(const QImage& a, const QImage& b)
{
    double sum = 0;
    // The loops follow the size of a and read b at the same coordinates, so the caller must make
    // sure the sizes match first.
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    }
    // Divided by three channels per pixel: if only red differs, by 9 in every pixel, the result is
    // 3.0. The range is 0 to 255.
    return sum / (3.0 * a.width() * a.height());
}

// The size is that of the stored pixels, before the orientation is applied. The name becomes part
// of the test's name, so it must be unique and hold only letters, digits and underscores.
struct DerivedCase {
    const char* name;
    QSize size;
    QImageIOHandler::Transformation orientation;
};

class DecodePipelineDerivedThumbnailTest : public testing::TestWithParam<DerivedCase> {};

// The thumbnail cut from a screen image looks like one decoded from the file on its own: same size,
// same way up, nearly the same pixels. The counting codec shows it took no decode of its own.
TEST_P(DecodePipelineDerivedThumbnailTest, MatchesAThumbnailDecodedOnItsOwn)
{
    TempCard card;
    const QString path = card.path(QStringLiteral("DSCF0001.JPG"));
    QImageWriter writer(path, "jpg");
    writer.setQuality(95);
    // Stored as orientation metadata while the pixels stay as they are, so the rotated case is a
    // 3000 x 2000 file that has to come out as a portrait on both routes.
    writer.setTransformation(GetParam().orientation);
    ASSERT_TRUE(writer.write(detailedPicture(GetParam().size)));
    const MediaItem item(QStringLiteral("DSCF0001"), MediaKind::photo, std::nullopt, path, std::nullopt);

    // Declared outside the pipeline's scope because the codec captures it by reference and must
    // not outlive it. Atomic, so decodes on other threads can be counted too.
    std::atomic<int> decodes = 0;
    DecodeFunctions counting;
    counting.decode = [&decodes](const QString& url, std::optional<int> maxPixel) {
        ++decodes;
        return ImageDecoder::decode(url, maxPixel);
    };
    std::optional<QImage> alone;
    {
        // A pipeline of its own, so this thumbnail cannot come from a screen image cached by the
        // other one.
        DecodePipeline own;
        alone = await(own.thumbnail(item));
    }
    std::optional<QImage> derived;
    {
        DecodePipeline both(counting);
        // Must finish before the thumbnail is requested, otherwise there is no screen image to cut
        // it from. At 1080 the 3000 x 2000 picture becomes 1080 x 720.
        ASSERT_TRUE(await(both.screenImage(item, 1080)));
        derived = await(both.thumbnail(item));
    }
    // The one decode is the screen image's; a second would mean the thumbnail went back to the
    // file.
    EXPECT_EQ(decodes, 1);
    ASSERT_TRUE(alone);
    ASSERT_TRUE(derived);
    // Fatal on a mismatch, since meanDifference reads both pictures at the same coordinates.
    ASSERT_EQ(derived->size(), alone->size());
    EXPECT_LT(meanDifference(*derived, *alone), 3.0);
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, DecodePipelineDerivedThumbnailTest,
    testing::Values(DerivedCase{"landscape", QSize(3000, 2000), QImageIOHandler::TransformationNone},
                    DerivedCase{"portraitByOrientation", QSize(3000, 2000), QImageIOHandler::TransformationRotate90},
                    DerivedCase{"square", QSize(1800, 1800), QImageIOHandler::TransformationNone}),
    [](const testing::TestParamInfo<DerivedCase>& info) { return info.param.name; });

// The camera fixtures keep their metadata and embedded previews but not their image data: the stripped
// RAF is not a picture LibRaw can develop, the JPEG still is. So a RAW+JPEG shot that shows an unmarked
// picture was read from the JPEG, and the RAW alone shows its preview, marked damaged, at every size.
TEST_F(DecodePipelineFilesTest, RawPlusJpegFromTheJpegRawOnlyFromItsPreview)
{
    const QString raf = cameras + QStringLiteral("/FujiFilm.raf");
    const QString jpg = cameras + QStringLiteral("/FujiFilm.jpg");
    // Without the shared fixtures the test is skipped, not failed.
    if (!QFile::exists(raf) || !QFile::exists(jpg))
        GTEST_SKIP() << "camera fixtures not found in " << cameras.toStdString();
    // The three optional paths are the RAW, the JPEG or HEIF, and the video, in that order.
    const MediaItem pair(QStringLiteral("FUJI"), MediaKind::photo, raf, jpg, std::nullopt);
    const MediaItem rawOnly(QStringLiteral("FUJI_RAW"), MediaKind::photo, raf, std::nullopt, std::nullopt);

    // The braced list is evaluated from left to right before the loop body runs, so all three
    // requests have finished by the first check. The screen image comes first, so the thumbnail
    // can be cut from it.
    for (const std::optional<QImage>& image :
         {await(pipeline.screenImage(pair, 2160)), await(pipeline.thumbnail(pair)), await(pipeline.fullImage(pair))}) {
        ASSERT_TRUE(image);
        EXPECT_FALSE(DamagedMark::isSet(*image));
        EXPECT_EQ(PictureSource::of(*image), QString());
    }
    for (const std::optional<QImage>& image : {await(pipeline.screenImage(rawOnly, 2160)),
                                               await(pipeline.thumbnail(rawOnly)), await(pipeline.fullImage(rawOnly))}) {
        ASSERT_TRUE(image);
        // This covers the thumbnail as well: a picture derived from a marked screen image has to
        // keep the mark and the source.
        EXPECT_TRUE(DamagedMark::isSet(*image));
        EXPECT_EQ(PictureSource::of(*image), PictureSource::preview);
    }
    const QStringList both{"FUJI", "FUJI_RAW"};
    EXPECT_EQ(pipeline.screenOrder().result(), both);
    EXPECT_EQ(pipeline.thumbOrder().result(), both);
    EXPECT_EQ(pipeline.fullOrder().result(), both);
}

TEST_F(DecodePipelineFilesTest, NoImageFromBadFilesAndNothingCached)
{
    // Four ways to have no image: an empty file, text under a picture's extension, a path that was
    // never written, and a video item without any photo file.
    const std::vector<MediaItem> items = {
        MediaItem(QStringLiteral("EMPTY"), MediaKind::photo, std::nullopt, card.write("EMPTY.JPG", ""), std::nullopt),
        MediaItem(QStringLiteral("TEXT"), MediaKind::photo, std::nullopt, card.write("TEXT.HEIC", "not a picture"),
                  std::nullopt),
        MediaItem(QStringLiteral("GONE"), MediaKind::photo, card.path("GONE.DNG"), std::nullopt, std::nullopt),
        MediaItem(QStringLiteral("CLIP"), MediaKind::video, std::nullopt, std::nullopt, card.write("CLIP.MOV", "moov")),
    };
    // The second round would turn up anything the first had wrongly kept as an image.
    for (int attempt = 0; attempt < 2; ++attempt) {
        for (const MediaItem& item : items) {
            EXPECT_FALSE(await(pipeline.screenImage(item, 2160))) << item.id().toStdString();
            EXPECT_FALSE(await(pipeline.thumbnail(item))) << item.id().toStdString();
            EXPECT_FALSE(await(pipeline.fullImage(item))) << item.id().toStdString();
        }
    }
    // Prefetching meets the same bad files and is awaited, so the lists below are read after its
    // work has ended.
    pipeline.prefetch(items, 0, 2160).waitForFinished();
    EXPECT_TRUE(pipeline.screenOrder().result().isEmpty());
    EXPECT_TRUE(pipeline.thumbOrder().result().isEmpty());
    EXPECT_TRUE(pipeline.fullOrder().result().isEmpty());
    // Failed requests must leave the in-flight list as well, not only stay out of the caches.
    EXPECT_TRUE(pipeline.inFlight().result().isEmpty());
}

// --- screen images bounded for the screen ---------------------------------------------------------

enum class Format { jpeg, raw, heif };

// A JPEG, a RAW-only DNG with a full-size preview, or a HEIF, of this stored size, turned as its EXIF
// says (a HEIF as its container says).
MediaItem writeShot(TempCard& card, const QString& name, QSize stored, int orientation = 1, Format format = Format::jpeg)
{
    // One flat colour is enough, as the tests using these shots look at sizes and decode counts,
    // not at pixels.
    QImage picture(stored, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    SampleExif exif;
    exif.orientation = orientation;
    QString error;
    if (format == Format::raw) {
        const QString path = card.path(name + QStringLiteral(".DNG"));
        SampleEncoders::DngPreview preview;
        // The preview's long side equals the stored one, 600 for a 600 x 400 shot, so the preview
        // has enough pixels for the screens tested here.
        preview.longSide = std::max(stored.width(), stored.height());
        // ADD_FAILURE, because googletest's fatal assertions need a function returning void. The
        // item is still returned, and the test goes on already marked as failed.
        if (!SampleEncoders::writeDng(path, picture, exif, &error, preview))
            ADD_FAILURE() << error.toStdString();
        return MediaItem(name, MediaKind::photo, path, std::nullopt, std::nullopt);
    }
    if (format == Format::heif) {
        const QString path = card.path(name + QStringLiteral(".HIF"));
        // The orientation goes to the container and the EXIF keeps its defaults, so the requested
        // turn is given in one place only.
        if (!SampleEncoders::writeHeif(path, picture, SampleExif{}, &error, 60, orientation))
            ADD_FAILURE() << error.toStdString();
        return MediaItem(name, MediaKind::photo, std::nullopt, path, std::nullopt);
    }
    const QString path = card.path(name + QStringLiteral(".JPG"));
    if (!SampleEncoders::writeJpeg(path, picture, exif, &error))
        ADD_FAILURE() << error.toStdString();
    return MediaItem(name, MediaKind::photo, std::nullopt, path, std::nullopt);
}

// The expected size is that of the upright picture: a 600 x 400 shot with orientation 6 counts as
// 400 x 600, and a height of 108 then gives 72 x 108. The format has a default, so the JPEG cases
// can leave it out.
struct ScreenBoundCase {
    const char* what;
    QSize stored;
    int orientation;
    QSize screen;
    QSize shown;  // the screen image's size
    Format format = Format::jpeg;
};

// Googletest prints the parameter with this; without it a failing case would show up as raw bytes.
std::ostream& operator<<(std::ostream& out, const ScreenBoundCase& c) { return out << c.what; }

// WithParamInterface instead of TestWithParam, because the fixture already derives from
// testing::Test and a second such base would be ambiguous.
class DecodePipelineScreenBoundTest : public DecodePipelineFilesTest,
                                      public testing::WithParamInterface<ScreenBoundCase> {};

TEST_P(DecodePipelineScreenBoundTest, TheScreenImageIsThePictureFittedIntoTheScreen)
{
    const ScreenBoundCase& c = GetParam();
    const MediaItem shot = writeShot(card, QStringLiteral("SHOT"), c.stored, c.orientation, c.format);
    // A QSize bounds both sides, unlike a single number. A 400 x 600 shot limited only to a longer
    // side of 192 would be 128 x 192, too tall for a screen 108 high.
    const std::optional<QImage> screen = await(pipeline.screenImage(shot, c.screen));
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->size(), c.shown);
}

// Orientations 6 and 8 swap the sides before fitting, 3 does not. The tighter side decides: 600 x
// 400 in 192 x 108 is held by the height at 0.27, giving 162 x 108, and in 108 x 192 by the width
// at 0.18, giving 108 x 72.
INSTANTIATE_TEST_SUITE_P(
    Shapes, DecodePipelineScreenBoundTest,
    testing::Values(ScreenBoundCase{"landscape shot, landscape screen", {600, 400}, 1, {192, 108}, {162, 108}},
                    ScreenBoundCase{"portrait shot, landscape screen", {400, 600}, 1, {192, 108}, {72, 108}},
                    ScreenBoundCase{"shot turned a quarter right, landscape screen", {600, 400}, 6, {192, 108}, {72, 108}},
                    ScreenBoundCase{"shot turned a quarter left, landscape screen", {600, 400}, 8, {192, 108}, {72, 108}},
                    ScreenBoundCase{"shot upside down, landscape screen", {600, 400}, 3, {192, 108}, {162, 108}},
                    ScreenBoundCase{"landscape shot, portrait screen", {600, 400}, 1, {108, 192}, {108, 72}},
                    ScreenBoundCase{"portrait shot, portrait screen", {400, 600}, 1, {108, 192}, {108, 162}},
                    ScreenBoundCase{"shot turned a quarter right, portrait screen", {600, 400}, 6, {108, 192}, {108, 162}},
                    ScreenBoundCase{"RAW, landscape screen", {600, 400}, 1, {192, 108}, {162, 108}, Format::raw},
                    ScreenBoundCase{"RAW turned a quarter right, landscape screen", {600, 400}, 6, {192, 108}, {72, 108}, Format::raw},
                    ScreenBoundCase{"HEIF, landscape screen", {600, 400}, 1, {192, 108}, {162, 108}, Format::heif},
                    ScreenBoundCase{"HEIF turned a quarter right, landscape screen", {600, 400}, 6, {192, 108}, {72, 108}, Format::heif}));

// The picture is drawn at most as large as it fits on the screen; it must have at least those pixels.
TEST_F(DecodePipelineFilesTest, A24MegapixelShotOnA1080pScreenIsNeverShownEnlarged)
{
    const MediaItem shot = writeShot(card, QStringLiteral("DSCF0024"), {6000, 4000});
    const QSize screenSize(1920, 1080);
    const std::optional<QImage> screen = await(pipeline.screenImage(shot, screenSize));
    ASSERT_TRUE(screen);
    // Worked out by Qt, independently of the pipeline: 1080 x 6000 / 4000 is 1620, which fits into
    // 1920, so the height is the limit.
    const QSize largestShown = QSize(6000, 4000).scaled(screenSize, Qt::KeepAspectRatio);
    // These two state the rule, enough pixels for the largest size drawn; the exact size below
    // also rules out decoding more than needed.
    EXPECT_GE(screen->width(), largestShown.width());
    EXPECT_GE(screen->height(), largestShown.height());
    EXPECT_EQ(screen->size(), QSize(1620, 1080));
}

// The application's codecs, counted.
struct CountedCodecs {
    // Shared, so every copy of the codec functions counts into the same number, and the counter
    // lives as long as any copy does.
    std::shared_ptr<std::atomic<int>> decodes = std::make_shared<std::atomic<int>>(0);

    DecodeFunctions functions() const
    {
        DecodeFunctions functions;
        // Captures the pointer by value and not the struct, so the function stays valid after the
        // struct is gone.
        functions.decode = [count = decodes](const QString& url, std::optional<int> maxPixel) {
            ++*count;
            return ImageDecoder::decode(url, maxPixel);
        };
        return functions;
    }
};

class DecodePipelineScreenCacheTest : public testing::Test {
protected:
    TempCard card;
    // Must stay above the pipeline: members are initialised in declaration order, and the
    // pipeline's initialiser calls functions() on this one.
    CountedCodecs counted;
    DecodePipeline pipeline{counted.functions()};
};

TEST_F(DecodePipelineScreenCacheTest, ACachedScreenImageServesTheScreensItCoversOnly)
{
    const MediaItem shot = writeShot(card, QStringLiteral("SHOT"), {600, 400});
    ASSERT_TRUE(await(pipeline.screenImage(shot, QSize(192, 108))));
    ASSERT_TRUE(await(pipeline.screenImage(shot, QSize(192, 108))));
    // The cached image is 162 x 108 and this screen needs only 81 x 54, so it is served without
    // another decode.
    ASSERT_TRUE(await(pipeline.screenImage(shot, QSize(96, 54))));
    EXPECT_EQ(*counted.decodes, 1);
    EXPECT_TRUE(await(pipeline.cachedScreenImage(shot, QSize(192, 108))));
    // This screen needs 324 x 216, more than the cached 162 x 108, so the lookup finds nothing. It
    // must not decode either, which the final count of 2 confirms.
    EXPECT_FALSE(await(pipeline.cachedScreenImage(shot, QSize(384, 216))));

    // The full request does go back to the file, since enlarging the cached image would lose
    // detail.
    const std::optional<QImage> larger = await(pipeline.screenImage(shot, QSize(384, 216)));
    ASSERT_TRUE(larger);
    EXPECT_EQ(larger->size(), QSize(324, 216));
    EXPECT_EQ(*counted.decodes, 2);
}

}
