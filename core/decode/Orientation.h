#pragma once

#include <QByteArrayView>
#include <QImage>
#include <QSize>

// EXIF / TIFF orientation codes (1 upright … 8): reading the code and turning a stored picture upright.
namespace Orientation {

// The Orientation tag (0x0112) of IFD0 in a TIFF-structured block (the body of a JPEG's Exif segment
// after "Exif\0\0"); 1 when it is absent, out of range or the block is malformed.
int fromExif(QByteArrayView tiffBlock);

// Whether the EXIF code turns the picture a quarter (codes 5 to 8), so that its sides swap either way.
bool turnsSideways(int orientation);

// A picture of the stored size once turned by the EXIF code.
QSize uprightSize(QSize stored, int orientation);

// The EXIF code for LibRaw's flip value (imgdata.sizes.flip, its own encoding of the orientation); 1
// for values it never sets.
int fromLibRawFlip(int flip);

// The stored picture turned upright for the given code; codes outside 2 … 8 leave it as it is.
QImage upright(const QImage& stored, int code);

}
