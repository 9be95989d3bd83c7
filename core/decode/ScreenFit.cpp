#include "decode/ScreenFit.h"

#include "decode/ScreenImageMark.h"

#include <algorithm>

namespace ScreenFit {

namespace {

qint64 ceilDivide(qint64 numerator, qint64 denominator)
{
    return (numerator + denominator - 1) / denominator;
}

int longer(QSize size)
{
    return std::max(size.width(), size.height());
}

// The bound the picture was decoded for; a picture without the mark is taken at its own size.
int boundOf(const QImage& image)
{
    return ScreenImageMark::boundOf(image).value_or(longer(image.size()));
}

}

int longSide(QSize picture, QSize screen)
{
    if (picture.isEmpty())
        return longer(screen);
    // In whole numbers: the scale is the smaller of the two ratios, and rounding up commutes with min.
    const qint64 pictureLonger = longer(picture);
    return int(std::min(ceilDivide(pictureLonger * screen.width(), picture.width()),
                        ceilDivide(pictureLonger * screen.height(), picture.height())));
}

// The picture's own shape stands for the file's: both sides rounded by the decode, so one pixel of
// slack keeps a picture from missing its own bound.
bool answersScreen(const QImage& cached, QSize screen)
{
    if (cached.isNull())
        return false;
    return longSide(cached.size(), screen) <= boundOf(cached) + 1;
}

}
