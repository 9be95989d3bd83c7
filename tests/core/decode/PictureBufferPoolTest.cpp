#include "decode/PictureBufferPool.h"

#include "decode/JpegDecoder.h"

#include <QBuffer>
#include <QImageWriter>
#include <memory>
#include <ostream>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Where a picture's pixels live, kept after the picture has gone.
quintptr addressOf(const QImage& image)
{
    return quintptr(image.constBits());
}

// The pool lets pictures be written and read like any other.
TEST(PictureBufferPoolTest, PicturesAreOrdinaryWritableImages)
{
    PictureBufferPool pool(std::size_t(64) << 20, 4);
    QImage image = pool.image(QSize(33, 7), QImage::Format_RGB32);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(33, 7));
    EXPECT_EQ(image.format(), QImage::Format_RGB32);
    image.fill(Qt::red);
    EXPECT_EQ(image.pixel(32, 6), qRgb(255, 0, 0));
    EXPECT_TRUE(pool.image(QSize(0, 5), QImage::Format_RGB32).isNull());
}

// A buffer let go serves the next picture of its byte size, whatever its shape; another size gets memory
// of its own.
TEST(PictureBufferPoolTest, BufferLetGoServesTheNextPictureOfItsSize)
{
    PictureBufferPool pool(std::size_t(64) << 20, 4);
    quintptr first = 0;
    {
        const QImage image = pool.image(QSize(400, 300), QImage::Format_RGB32);
        first = addressOf(image);
        EXPECT_EQ(pool.keptBuffers(), 0);
    }
    EXPECT_EQ(pool.keptBuffers(), 1);
    EXPECT_EQ(pool.keptBytes(), std::size_t(400 * 300 * 4));

    const QImage other = pool.image(QSize(401, 300), QImage::Format_RGB32);
    EXPECT_NE(addressOf(other), first);
    EXPECT_EQ(pool.keptBuffers(), 1);
    const QImage same = pool.image(QSize(300, 400), QImage::Format_RGB32);
    EXPECT_EQ(addressOf(same), first);
    EXPECT_EQ(pool.keptBuffers(), 0);
}

// A copy shares the buffer: it comes back only once the last copy has gone.
TEST(PictureBufferPoolTest, BufferComesBackOnlyWithTheLastCopy)
{
    PictureBufferPool pool(std::size_t(64) << 20, 4);
    auto image = std::make_unique<QImage>(pool.image(QSize(64, 64), QImage::Format_RGB32));
    auto copy = std::make_unique<QImage>(*image);
    image.reset();
    EXPECT_EQ(pool.keptBuffers(), 0);
    copy.reset();
    EXPECT_EQ(pool.keptBuffers(), 1);
}

struct BoundCase {
    const char* name;
    std::size_t maxBytes;
    int maxBuffers;
    int kept;
};

class PictureBufferPoolBoundTest : public testing::TestWithParam<BoundCase> {};

// However many pictures are let go, the pool keeps no more than its bounds, the newest first.
TEST_P(PictureBufferPoolBoundTest, KeepsNoMoreThanItsBounds)
{
    const BoundCase& c = GetParam();
    PictureBufferPool pool(c.maxBytes, c.maxBuffers);
    std::vector<QImage> pictures;
    for (int i = 0; i < 6; ++i)
        pictures.push_back(pool.image(QSize(256, 256 + i), QImage::Format_RGB32));
    const quintptr newest = addressOf(pictures.back());
    pictures.clear();

    EXPECT_EQ(pool.keptBuffers(), c.kept);
    EXPECT_LE(pool.keptBytes(), c.maxBytes);
    if (c.kept > 0) {
        EXPECT_EQ(addressOf(pool.image(QSize(256, 261), QImage::Format_RGB32)), newest);
    }
}

INSTANTIATE_TEST_SUITE_P(Bounds, PictureBufferPoolBoundTest,
                         testing::Values(BoundCase{"byCount", std::size_t(64) << 20, 2, 2},
                                         BoundCase{"byBytes", 2 * 256 * 262 * 4, 8, 2},
                                         BoundCase{"nothingKept", std::size_t(64) << 20, 0, 0},
                                         BoundCase{"tooLargeToKeep", 1000, 8, 0}),
                         [](const testing::TestParamInfo<BoundCase>& info) { return info.param.name; });

// Trimming gives back what has not been asked for since a moment; the rest stays.
TEST(PictureBufferPoolTest, TrimGivesBackWhatWasKeptBeforeTheMoment)
{
    PictureBufferPool pool(std::size_t(64) << 20, 4);
    pool.image(QSize(10, 10), QImage::Format_RGB32);
    const auto between = PictureBufferPool::Clock::now();
    while (PictureBufferPool::Clock::now() == between) {
    }
    pool.image(QSize(20, 20), QImage::Format_RGB32);
    ASSERT_EQ(pool.keptBuffers(), 2);

    pool.trim(between + std::chrono::nanoseconds(1));
    EXPECT_EQ(pool.keptBuffers(), 1);
    EXPECT_EQ(pool.keptBytes(), std::size_t(20 * 20 * 4));
    pool.trim();
    EXPECT_EQ(pool.keptBuffers(), 0);
    EXPECT_EQ(pool.keptBytes(), 0u);
}

// Every buffer a JPEG decode writes comes from the pool and goes back to it once the picture is let
// go (evicted), so the next decode of a picture that size writes into the same memory instead of
// pages the kernel zeroes first. At full size the picture is the decode's own buffer; bounded just
// below a DCT scale, it is the resize of that decode, written into a second buffer.
struct JpegBuffers {
    std::optional<int> maxPixel;
    int buffers;  // that the decode writes
};

void PrintTo(const JpegBuffers& case_, std::ostream* out)
{
    *out << (case_.maxPixel ? "bounded" : "full size") << ", " << case_.buffers << " buffers";
}

class PictureBufferPoolJpegTest : public testing::TestWithParam<JpegBuffers> {};

TEST_P(PictureBufferPoolJpegTest, DecodeReusesTheBuffersOfTheLastPictureLetGo)
{
    QImage picture(640, 480, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    QByteArray jpeg;
    QBuffer device(&jpeg);
    device.open(QIODevice::WriteOnly);
    ASSERT_TRUE(QImageWriter(&device, "jpg").write(picture));

    PictureBufferPool& pool = PictureBufferPool::shared();
    pool.trim();
    QRgb centre = 0;
    QSize size;
    {
        const std::optional<QImage> decoded = JpegDecoder::decodeStream(jpeg, GetParam().maxPixel, nullptr);
        ASSERT_TRUE(decoded);
        size = decoded->size();
        centre = decoded->pixel(size.width() / 2, size.height() / 2);
    }
    EXPECT_EQ(pool.keptBuffers(), GetParam().buffers);
    const std::optional<QImage> again = JpegDecoder::decodeStream(jpeg, GetParam().maxPixel, nullptr);
    ASSERT_TRUE(again);
    // All taken again; a resized decode's own buffer is back once the decode has returned.
    EXPECT_EQ(pool.keptBuffers(), GetParam().buffers - 1);
    EXPECT_EQ(again->size(), size);
    EXPECT_EQ(again->pixel(size.width() / 2, size.height() / 2), centre);
}

INSTANTIATE_TEST_SUITE_P(Bounds, PictureBufferPoolJpegTest,
                         testing::Values(JpegBuffers{std::nullopt, 1}, JpegBuffers{300, 2}),
                         [](const testing::TestParamInfo<JpegBuffers>& info) {
                             return info.param.maxPixel ? "ResizedFromAHalfScaleDecode" : "FullSize";
                         });

}
