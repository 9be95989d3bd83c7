/*
 * Checks the text ImageMetadata::shutterString makes of an exposure time in seconds: a decimal for
 * long exposures, a fraction for short ones, and nothing for a time that is missing, zero or
 * negative.
 */
#include "metadata/ImageMetadata.h"

#include <gtest/gtest.h>

namespace {

struct ShutterCase {
    double exposureTime;
    const char* expected; // nullptr: no text
};

class ShutterString : public testing::TestWithParam<ShutterCase> {};

TEST_P(ShutterString, formatsTheExposureTime)
{
    ImageMetadata m;
    m.exposureTime = GetParam().exposureTime;
    const std::optional<QString> text = m.shutterString();
    if (GetParam().expected)
        EXPECT_EQ(text, QString::fromUtf8(GetParam().expected));
    else
        EXPECT_FALSE(text) << qPrintable(*text);
}

// The form changes between 0.39 and 0.4: 0.4 prints as a decimal, while 1/0.39 = 2.56 rounds to
// 1/3s. Likewise 1/0.16 = 6.25 gives 1/6s, and 1/1.5 = 0.667 gives 0.7s.
INSTANTIATE_TEST_SUITE_P(Cases, ShutterString,
                         testing::Values(ShutterCase{0.4, "0.4s"}, ShutterCase{0.39, "1/3s"},
                                         ShutterCase{0.5, "0.5s"}, ShutterCase{1, "1.0s"},
                                         ShutterCase{2, "2.0s"}, ShutterCase{30, "30.0s"},
                                         ShutterCase{0.004, "1/250s"}, ShutterCase{0.3, "1/3s"},
                                         ShutterCase{0.000125, "1/8000s"}, ShutterCase{0.0125, "1/80s"},
                                         ShutterCase{0.16, "1/6s"}, ShutterCase{1.0 / 1.5, "0.7s"},
                                         ShutterCase{0.25, "1/4s"}, ShutterCase{0.0002, "1/5000s"},
                                         ShutterCase{0, nullptr}, ShutterCase{-0.5, nullptr}));

TEST(ShutterString, isAbsentWithoutExposureTime) { EXPECT_FALSE(ImageMetadata().shutterString()); }

}
