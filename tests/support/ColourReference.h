#pragma once

#include <QRgb>
#include <algorithm>
#include <cmath>
#include <cstdlib>

// Colour arithmetic for checking decoded pictures, worked out from the published definitions so
// that it does not share a fault with the colour management under test.
namespace ColourReference {

// The largest difference of any channel.
inline int channelDistance(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

// Adobe RGB (1998) to sRGB by the published matrices (D65 throughout), independent of lcms.
inline QRgb adobeToSrgb(QRgb adobe)
{
    const auto decode = [](int v) { return std::pow(v / 255.0, 563.0 / 256.0); };
    const double r = decode(qRed(adobe)), g = decode(qGreen(adobe)), b = decode(qBlue(adobe));
    const double X = 0.5767309 * r + 0.1855540 * g + 0.1881852 * b;
    const double Y = 0.2973769 * r + 0.6273491 * g + 0.0752741 * b;
    const double Z = 0.0270343 * r + 0.0706872 * g + 0.9911085 * b;
    const double lr = 3.2404542 * X - 1.5371385 * Y - 0.4985314 * Z;
    const double lg = -0.9692660 * X + 1.8760108 * Y + 0.0415560 * Z;
    const double lb = 0.0556434 * X - 0.2040259 * Y + 1.0572252 * Z;
    const auto encode = [](double v) {
        v = std::clamp(v, 0.0, 1.0);
        const double e = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
        return int(std::lround(e * 255));
    };
    return qRgb(encode(lr), encode(lg), encode(lb));
}

}
