// How large screen images are decoded, and which cached picture serves which request.
#include "decode/ScreenFit.h"
#include "decode/ScreenImageMark.h"

#include <gtest/gtest.h>
#include <ostream>

namespace {

struct BoundCase {
    const char* what;
    QSize picture;  // upright
    QSize screen;
    // The bound expected for the decode. For 6000 x 4000 on 1920 x 1080 the height is the limit,
    // so the long side is 1080 * 6000 / 4000 = 1620.
    int longSide;
};

std::ostream& operator<<(std::ostream& out, const BoundCase& c) { return out << c.what; }

class ScreenFitBoundTest : public testing::TestWithParam<BoundCase> {};

TEST_P(ScreenFitBoundTest, IsTheLongerSideOfThePictureFittedIntoTheScreen)
{
    const BoundCase& c = GetParam();
    EXPECT_EQ(ScreenFit::longSide(c.picture, c.screen), c.longSide);
}

// Fractions round up: 6001 x 4000 gives 1080 * 6001 / 4000 = 1620.27, so 1621. A picture smaller
// than the screen gets the bound of its shape, not its own size, and an unknown size falls back to
// the screen's longer side.
INSTANTIATE_TEST_SUITE_P(
    Shapes, ScreenFitBoundTest,
    testing::Values(BoundCase{"3:2 landscape on a landscape screen", {6000, 4000}, {1920, 1080}, 1620},
                    BoundCase{"3:2 portrait on a landscape screen", {4000, 6000}, {1920, 1080}, 1080},
                    BoundCase{"3:2 landscape on a portrait screen", {6000, 4000}, {1080, 1920}, 1080},
                    BoundCase{"3:2 portrait on a portrait screen", {4000, 6000}, {1080, 1920}, 1620},
                    BoundCase{"4:3 landscape on a landscape screen", {4000, 3000}, {1920, 1080}, 1440},
                    BoundCase{"wider than the screen", {6000, 2000}, {1920, 1080}, 1920},
                    BoundCase{"sides that do not divide evenly", {6001, 4000}, {1920, 1080}, 1621},
                    BoundCase{"smaller than the screen", {1200, 800}, {1920, 1080}, 1620},
                    BoundCase{"4K landscape screen", {6000, 4000}, {3840, 2160}, 3240},
                    BoundCase{"size unknown on a landscape screen", {}, {1920, 1080}, 1920},
                    BoundCase{"size unknown on a portrait screen", {}, {1080, 1920}, 1920}));

// Size and bound are independent, so an image can carry a bound larger than its own long side.
QImage picture(QSize size, int bound)
{
    QImage image(size, QImage::Format_RGB32);
    ScreenImageMark::setBound(image, bound);
    return image;
}

TEST(ScreenFitAnswersTest, AScreenImageServesScreensItWasDecodedLargeEnoughFor)
{
    const QImage screenImage = picture({1620, 1080}, 1620);
    EXPECT_TRUE(ScreenFit::answersScreen(screenImage, {1920, 1080}));
    // A 3:2 picture needs 720 * 3 / 2 = 1080 here, less than the 1620 it was decoded for; the 4K
    // screen below needs 3240.
    EXPECT_TRUE(ScreenFit::answersScreen(screenImage, {1280, 720}));
    EXPECT_FALSE(ScreenFit::answersScreen(screenImage, {3840, 2160}));
    // Decoded before its bound was the fitted side: the screen's height.
    EXPECT_FALSE(ScreenFit::answersScreen(picture({1080, 720}, 1080), {1920, 1080}));
}

TEST(ScreenFitAnswersTest, TheWholeOfASmallPictureServesEveryScreenItWasDecodedFor)
{
    const QImage whole = picture({1200, 800}, 1620);
    // The picture is only 1200 long, but its mark covers the 1620 this screen asks for, so the
    // mark decides and not the size.
    EXPECT_TRUE(ScreenFit::answersScreen(whole, {1920, 1080}));
    EXPECT_FALSE(ScreenFit::answersScreen(whole, {3840, 2160}));
}

}
