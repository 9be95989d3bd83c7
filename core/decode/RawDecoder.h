#pragma once

#include "decode/ImageFit.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <chrono>
#include <optional>

// Camera RAW through LibRaw: demosaiced at half size whenever half size still covers the bound, white
// balanced as shot, rendered to 8-bit sRGB (primaries and tone curve) at the recorded exposure, with
// LibRaw's own orientation, bounded. LibRaw reads through a RawStream, so a file that sends its parser
// round in circles fails instead of stalling. A file whose picture data is missing, lies outside the
// file, is too short for the picture (RawDataCheck) or does not decode gives none, as does a sensor
// above PixelLimit; failure, when given, receives the reason.
//
// A bounded decode whose bound the file's largest embedded JPEG preview covers is that preview instead,
// through the JPEG path (DCT scaling, its ICC profile to sRGB), turned by the RAW's orientation; only
// the header and the preview's bytes are read. The full-size decode is always the sensor's. When the
// picture data are damaged and the preview is not, the preview is shown, marked damaged. The picture
// says which it is (PictureSource).
//
// Built into the module kestrel-raw.so with LibRaw; the core reaches it through RawModule.
namespace RawDecoder {

// How long LibRaw may read one file for a decode before the stream gives up.
inline constexpr std::chrono::seconds readTimeLimit{60};

// Decodes an embedded preview, with the RAW's orientation in place of the JPEG's own: the program's
// JPEG decoder (JpegDecoder::decodeStream), passed in so that previews are decoded into the program's
// one pool of picture buffers rather than into a pool of the module's own that nothing trims.
using PreviewDecoder = std::optional<QImage> (*)(const QByteArray& jpeg, std::optional<int> maxPixel,
                                                 int orientation);

std::optional<QImage> decode(const QString& path, std::optional<int> maxPixel, PreviewDecoder previewDecoder,
                             QString* failure = nullptr);

// The size of the picture a full-size decode gives, upright (the camera's orientation applied), from
// the file's header as LibRaw reads it; none when LibRaw cannot read it.
std::optional<QSize> uprightSize(const QString& path);

// Whether a RAW of the given sensor size is demosaiced at half size for this bound.
bool decodesAtHalfSize(int width, int height, std::optional<int> maxPixel);

}
