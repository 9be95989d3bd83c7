#pragma once

#include <QByteArrayView>
#include <QImage>

// Bringing decoded pixels into sRGB before they leave a codec. A profile that cannot be used (damaged,
// not RGB) leaves the pixels as they are: they are then taken to be sRGB already.
namespace ColorConversion {

// Chromaticities of an RGB colour space (CIE xy of red, green, blue and white).
struct Primaries {
    double redX, redY, greenX, greenY, blueX, blueY, whiteX, whiteY;
};

// Tone curve of an RGB colour space.
enum class Transfer { srgb, gamma22, gamma28, linear };

// The image converted from the colour space described by an embedded ICC profile. The conversion
// works in place when the caller hands over the only reference (std::move): a full-size picture
// is not held twice.
QImage fromIcc(QImage image, QByteArrayView iccProfile);

// The image converted from an RGB space given by its primaries and tone curve (a HEIF nclx description).
QImage fromPrimaries(QImage image, const Primaries& primaries, Transfer transfer);

}
