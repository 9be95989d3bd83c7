// The sharpness measure itself: a sharp frame ranks above its blurred copies through noise and
// exposure, and exposure alone barely moves the score.
#include "sharpness/SharpnessScore.h"
#include "SharpnessTestPictures.h"

#include <gtest/gtest.h>

namespace {

using namespace SharpnessTestPictures;

// Built once, on the first call, and shared by the tests. The helpers take it by const reference
// and return new pictures, so no test can change it for another.
const QImage& scene()
{
    static const QImage picture = texture(QSize(320, 240), 7);
    return picture;
}

struct Conditions {
    const char* name;
    double noise;
    double exposure;
};

class SharpnessOrder : public testing::TestWithParam<Conditions> {};

// Blur comes first, then exposure and noise, so the noise itself stays unblurred as on a sensor.
// The fixed seed adds the same noise at each sigma, which leaves the blur as the one difference.
TEST_P(SharpnessOrder, fallsWithEveryStepOfBlur)
{
    const Conditions c = GetParam();
    double previous = 0;
    bool first = true;
    for (const double sigma : {0.0, 0.8, 1.5, 3.0, 6.0}) {
        const double score = SharpnessScore::of(exposed(blurred(scene(), sigma), c.exposure, c.noise, 11));
        if (!first) {
            EXPECT_LT(score, previous) << "blur sigma " << sigma;
        }
        previous = score;
        first = false;
    }
}

// The bright case also clips: greys reach 229, and from 160 upwards a factor of 1.6 ends at 255.
INSTANTIATE_TEST_SUITE_P(Conditions, SharpnessOrder,
                         testing::Values(Conditions{"clean", 0, 1.0}, Conditions{"noisy", 6, 1.0},
                                         Conditions{"dark", 0, 0.45}, Conditions{"darkNoisy", 6, 0.45},
                                         Conditions{"bright", 4, 1.6}),
                         [](const testing::TestParamInfo<Conditions>& info) { return info.param.name; });

// Neither exposure clips, as 229 × 0.9 is about 206. The dark copy has half the contrast of the
// other, yet the ratio of the scores may stray from 1 by no more than a tenth.
TEST(SharpnessScore, aDarkerExposureOfTheSameFrameScoresAlike)
{
    for (const double sigma : {0.0, 1.5}) {
        const QImage frame = blurred(scene(), sigma);
        const double normal = SharpnessScore::of(exposed(frame, 0.9, 0, 3));
        const double dark = SharpnessScore::of(exposed(frame, 0.45, 0, 3));
        EXPECT_NEAR(dark / normal, 1.0, 0.1) << "blur sigma " << sigma;
    }
}

TEST(SharpnessScore, aSharpDarkFrameBeatsABlurredBrightOne)
{
    const double sharpDark = SharpnessScore::of(exposed(scene(), 0.4, 3, 5));
    const double blurredBright = SharpnessScore::of(exposed(blurred(scene(), 1.5), 1.5, 3, 5));
    EXPECT_GT(sharpDark, blurredBright);
}

TEST(SharpnessScore, flatTinyAndBlackPicturesScoreNothing)
{
    QImage flat(64, 64, QImage::Format_Grayscale8);
    flat.fill(90);
    EXPECT_EQ(SharpnessScore::of(flat), 0);
    flat.fill(0);
    EXPECT_EQ(SharpnessScore::of(flat), 0);
    // Six pixels wide is too narrow to be measured, although the cut is 40 high and comes from a
    // textured picture.
    EXPECT_EQ(SharpnessScore::of(scene().copy(0, 0, 6, 40)), 0);
}

}
