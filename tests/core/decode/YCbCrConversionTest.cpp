#include "decode/PlanarRgb.h"
#include "decode/YCbCrConversion.h"

#include <QColor>
#include <gtest/gtest.h>
#include <vector>

namespace {

// One YCbCr sample and the colour it stands for under a matrix and range.
struct SampleCase {
    const char* name;
    YCbCrConversion::Matrix matrix;
    int y, cb, cr;
    QColor expected;
};

class YCbCrSampleTest : public ::testing::TestWithParam<SampleCase> {};

// A picture of one sample, 300 rows tall so that its rows are shared between threads, converted
// everywhere to the colour the matrix gives it.
TEST_P(YCbCrSampleTest, BecomesTheColourItsMatrixGivesIt)
{
    const SampleCase& sample = GetParam();
    const QSize size(5, 300);
    // 4:2:0: chroma half the size each way, rounded up.
    std::vector<uint8_t> y(size_t(size.width() * size.height()), uint8_t(sample.y));
    std::vector<uint8_t> cb(size_t(3 * 150), uint8_t(sample.cb));
    std::vector<uint8_t> cr(size_t(3 * 150), uint8_t(sample.cr));
    const YCbCrConversion::Planes planes{y.data(), 5, cb.data(), 3, cr.data(), 3, size, 1, 1};
    std::vector<uint8_t> r(y.size()), g(y.size()), b(y.size());
    ASSERT_TRUE(YCbCrConversion::toRgb(planes, sample.matrix, {r.data(), 5, g.data(), 5, b.data(), 5}));
    for (size_t i = 0; i < y.size(); ++i) {
        ASSERT_NEAR(r[i], sample.expected.red(), 1) << i;
        ASSERT_NEAR(g[i], sample.expected.green(), 1) << i;
        ASSERT_NEAR(b[i], sample.expected.blue(), 1) << i;
    }
}

constexpr YCbCrConversion::Matrix bt601Full{0.299, 0.114, true};
constexpr YCbCrConversion::Matrix bt709Video{0.2126, 0.0722, false};

INSTANTIATE_TEST_SUITE_P(
    Samples, YCbCrSampleTest,
    ::testing::Values(SampleCase{"Bt601FullWhite", bt601Full, 255, 128, 128, QColor(255, 255, 255)},
                      SampleCase{"Bt601FullRed", bt601Full, 76, 85, 255, QColor(254, 0, 0)},
                      SampleCase{"Bt601FullBlue", bt601Full, 29, 255, 107, QColor(0, 0, 254)},
                      SampleCase{"Bt709VideoBlack", bt709Video, 16, 128, 128, QColor(0, 0, 0)},
                      SampleCase{"Bt709VideoWhite", bt709Video, 235, 128, 128, QColor(255, 255, 255)},
                      SampleCase{"Bt709VideoRed", bt709Video, 63, 102, 240, QColor(255, 0, 0)},
                      SampleCase{"Bt709VideoGreen", bt709Video, 173, 42, 26, QColor(0, 255, 0)},
                      // Beyond the video range the channels stop at their ends.
                      SampleCase{"Bt709VideoBelowBlack", bt709Video, 0, 128, 128, QColor(0, 0, 0)}),
    [](const ::testing::TestParamInfo<SampleCase>& info) { return std::string(info.param.name); });

// Halving takes the mean of each 2 x 2 block; an odd last row or column stands in for its missing
// neighbour instead of reading past the planes.
TEST(PlanarRgbTest, HalvingAveragesBlocksAndKeepsAnOddEdge)
{
    // 3 x 3, red rising across, green down, blue constant.
    const std::vector<uint8_t> r{0, 100, 200, 0, 100, 200, 0, 100, 200};
    const std::vector<uint8_t> g{0, 0, 0, 60, 60, 60, 120, 120, 120};
    const std::vector<uint8_t> b(9, 7);
    const PlanarRgb::Planes planes{r.data(), 3, g.data(), 3, b.data(), 3, QSize(3, 3)};

    const QImage half = PlanarRgb::interleaved(planes, true);
    ASSERT_EQ(half.size(), QSize(2, 2));
    EXPECT_EQ(half.pixelColor(0, 0), QColor(50, 30, 7));
    EXPECT_EQ(half.pixelColor(1, 0), QColor(200, 30, 7));
    EXPECT_EQ(half.pixelColor(0, 1), QColor(50, 120, 7));
    EXPECT_EQ(half.pixelColor(1, 1), QColor(200, 120, 7));

    const QImage full = PlanarRgb::interleaved(planes, false);
    ASSERT_EQ(full.size(), QSize(3, 3));
    EXPECT_EQ(full.pixelColor(2, 1), QColor(200, 60, 7));
}

TEST(PlanarRgbTest, HalvesOnlyWhenTheHalfStillCoversTheBound)
{
    EXPECT_TRUE(PlanarRgb::halves(QSize(4896, 3264), 2448));
    EXPECT_TRUE(PlanarRgb::halves(QSize(4897, 3264), 2449));
    EXPECT_FALSE(PlanarRgb::halves(QSize(4896, 3264), 2449));
    EXPECT_FALSE(PlanarRgb::halves(QSize(3264, 4896), 3000));
    EXPECT_FALSE(PlanarRgb::halves(QSize(4896, 3264), 0));
}

}
