#pragma once

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QSize>
#include <optional>

// The luminance of part of a JPEG at full resolution, as stored (no orientation, no colour
// conversion: judging sharpness needs neither). Through libjpeg's own interface, which can skip the
// rows above the part and leave out the columns beside it (whole iMCUs at a time), so a small area of
// a large picture costs a fraction of a full decode. The Y channel of a YCbCr picture is read as it is,
// without upsampling the chroma.
namespace JpegLuma {

struct Picture {
    // Grayscale8, the requested part only.
    QImage luma;
    // The whole stored picture's size.
    QSize full;
};

// The stored picture's size from the header alone; none when it is no JPEG libjpeg can read.
std::optional<QSize> size(const QByteArray& stream);

// part of the stream's picture (clipped to it; an empty part: the whole picture). None when libjpeg
// cannot read the stream, its colour space has no luminance (CMYK), or it exceeds PixelLimit.
// Recoverable damage reads on: the rows libjpeg could not decode come back grey.
std::optional<Picture> read(const QByteArray& stream, const QRect& part);

}
