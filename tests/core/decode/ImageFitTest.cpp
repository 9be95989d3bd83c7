// Resizing a decoded picture to its bound: every layout the codecs give, every ratio the DCT scales leave.
#include "decode/ImageFit.h"
#include "SampleEncoders.h"

#include <QColorSpace>
#include <cmath>
#include <gtest/gtest.h>
#include <ostream>

namespace {

// The mean difference per channel from Qt's area-averaging resize of the same picture.
double differenceFromQt(const QImage& fitted, const QImage& source)
{
    const QImage reference = source.convertToFormat(QImage::Format_RGB32)
                                 .scaled(fitted.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage compared = fitted.convertToFormat(QImage::Format_RGB32);
    double total = 0;
    for (int y = 0; y < reference.height(); ++y)
        for (int x = 0; x < reference.width(); ++x) {
            const QRgb a = reference.pixel(x, y), b = compared.pixel(x, y);
            total += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
        }
    return total / (3.0 * reference.width() * reference.height());
}

struct FitCase {
    const char* what;
    QImage::Format format;
    int bound;  // of a 1500 × 1000 picture
};

std::ostream& operator<<(std::ostream& out, const FitCase& c) { return out << c.what; }

class ImageFitTest : public testing::TestWithParam<FitCase> {};

// 1500 → 1461 is a 24 MP JPEG at DCT 1/4 shown in a maximised 1080p window; 1500 → 1000 and → 256 are
// shrunk further, where each destination pixel covers several source pixels.
TEST_P(ImageFitTest, LooksLikeQtsSmoothResizeAndKeepsTheMarks)
{
    const FitCase& c = GetParam();
    QImage source = SampleEncoders::photo(1500, 1000, 11).convertToFormat(c.format);
    source.setText(QStringLiteral("damaged"), QStringLiteral("cut short"));
    source.setColorSpace(QColorSpace::DisplayP3);
    const QImage fitted = ImageFit::fitted(source, source.size(), c.bound);
    ASSERT_EQ(fitted.size(), ImageFit::boundedSize(source.size(), c.bound));
    EXPECT_LT(differenceFromQt(fitted, source), 1.0);
    EXPECT_EQ(fitted.text(QStringLiteral("damaged")), QStringLiteral("cut short"));
    EXPECT_EQ(fitted.colorSpace(), QColorSpace(QColorSpace::DisplayP3));
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, ImageFitTest,
    testing::Values(FitCase{"RGB32, nearly its own size", QImage::Format_RGB32, 1461},
                    FitCase{"RGBX8888, nearly its own size", QImage::Format_RGBX8888, 1461},
                    FitCase{"premultiplied ARGB, nearly its own size", QImage::Format_ARGB32_Premultiplied, 1461},
                    FitCase{"24-bit RGB, nearly its own size", QImage::Format_RGB888, 1461},
                    FitCase{"RGB32, two thirds", QImage::Format_RGB32, 1000},
                    FitCase{"RGB32, a thumbnail", QImage::Format_RGB32, 256}));

}
